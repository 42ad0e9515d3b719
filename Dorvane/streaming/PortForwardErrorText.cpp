/*
 * Turns a stored exception into user-facing text and recognises a taken local port.
 */
#include "Dorvane/streaming/PortForwardErrorText.h"

#include "Dorvane/client/ExceptionText.h"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

namespace dorvane::streaming {

std::string portForwardErrorText(const std::exception_ptr& error) { return client::exceptionText(error); }

bool isAddressInUse(const std::exception_ptr& error)
{
    try {
        // An exception_ptr shows its type only when rethrown; `error` must not be null.
        std::rethrow_exception(error);
    } catch (const boost::system::system_error& e) {
        return e.code() == boost::asio::error::address_in_use;
    } catch (...) {
        return false;
    }
}

} // namespace dorvane::streaming
