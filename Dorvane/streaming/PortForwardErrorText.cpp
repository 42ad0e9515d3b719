#include "Dorvane/streaming/PortForwardErrorText.h"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

namespace dorvane::streaming {

std::string portForwardErrorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const boost::system::system_error& e) {
        // what() carries the source location of the failed call; the user needs the reason.
        return e.code().message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

bool isAddressInUse(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const boost::system::system_error& e) {
        return e.code() == boost::asio::error::address_in_use;
    } catch (...) {
        return false;
    }
}

} // namespace dorvane::streaming
