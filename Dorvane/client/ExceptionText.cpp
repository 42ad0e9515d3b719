#include "Dorvane/client/ExceptionText.h"

#include <boost/system/system_error.hpp>

namespace dorvane::client {

std::string exceptionText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const boost::system::system_error& e) {
        // what() carries the source location of the failed call; the user needs the reason.
        return e.code().message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace dorvane::client
