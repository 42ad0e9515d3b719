// The error a cancelled operation ends with (Asio's operation_aborted), held as a stored exception.
#pragma once

#include <exception>

namespace dorvane::async {

std::exception_ptr cancellationError();

// True for a system error whose code is operation_aborted, however it was raised.
bool isCancellationError(const std::exception_ptr& error);

} // namespace dorvane::async
