// The user-facing text of an error that ends a forwarded connection, a listener or a start.
#pragma once

#include <exception>
#include <string>

namespace dorvane::streaming {

// The error's own sentence; for a system error the text of its code, without where it was raised.
std::string portForwardErrorText(const std::exception_ptr& error);

// True when a start failed because the local port is taken: judged by the error code.
bool isAddressInUse(const std::exception_ptr& error);

} // namespace dorvane::streaming
