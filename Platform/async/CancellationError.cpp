/*
 * Makes and recognises cancellation as a stored Boost system error, told apart by its code.
 */
#include "Platform/async/CancellationError.h"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

namespace dorvane::async {

std::exception_ptr cancellationError()
{
    return std::make_exception_ptr(boost::system::system_error(boost::asio::error::operation_aborted));
}

bool isCancellationError(const std::exception_ptr& error)
{
    // A stored exception can only be examined by rethrowing it; `error` must not be null, which
    // rethrow_exception requires.
    try {
        std::rethrow_exception(error);
    } catch (const boost::system::system_error& e) {
        return e.code() == boost::asio::error::operation_aborted;
    } catch (...) {
        return false;
    }
}

} // namespace dorvane::async
