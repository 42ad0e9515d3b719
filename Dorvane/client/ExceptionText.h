// The text shown for a stored exception: what a failed phase, a reconnecting state or a
// forward's error says after its fixed prefix.
#pragma once

#include <exception>
#include <string>

namespace dorvane::client {

// The error's own sentence; for a system error the text of its code, without where it was raised;
// "unknown error" for an exception that is not a std::exception.
std::string exceptionText(const std::exception_ptr& error);

} // namespace dorvane::client
