// The debugging text of a failure: its type and case names with their values, the form a debugger
// prints, so that a classifier can read what the sentence shown to the user leaves out.
#pragma once

#include <exception>
#include <string>

namespace dorvane::fleet {

/// "HttpClientError.connect(asio.netdb:1)", "TransportFailure.deadlineExceeded",
/// "DecodingError.typeMismatch", "system_error(system:111)"; the exception's type name otherwise.
std::string errorDebugText(const std::exception_ptr& failure);

} // namespace dorvane::fleet
