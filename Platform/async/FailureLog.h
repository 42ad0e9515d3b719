// How work that nobody awaits reports that it failed: detached and owned tasks that end with an
// error, and slots that throw while a signal is emitted. Cancellation is not a failure.
#pragma once

#include <exception>
#include <string_view>

namespace dorvane::async {

// Logs "<what> ended with an error: <text>" at error level; a cancellation logs nothing.
void logFailure(std::string_view what, const std::exception_ptr& error);

} // namespace dorvane::async
