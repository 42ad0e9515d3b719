// How work that nobody awaits reports that it failed: detached and owned tasks that end with an
// error, and slots that throw while a signal is emitted; and how a failure that changes nothing is
// let go. Cancellation is not a failure.
#pragma once

#include <exception>
#include <string_view>

namespace dorvane::async {

// Logs "<what> ended with an error: <text>" at error level; a cancellation logs nothing.
void logFailure(std::string_view what, const std::exception_ptr& error);

// For a catch handler that lets the failure it caught go: `reason` says why that is right there.
// Logs "let go (<reason>): <text>" at debug level; a cancellation logs nothing. Never throws.
void ignoreFailure(std::string_view reason) noexcept;

} // namespace dorvane::async
