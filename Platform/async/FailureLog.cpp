#include "Platform/async/FailureLog.h"

#include "Platform/async/CancellationError.h"
#include "Platform/log/Log.h"

#include <string>

namespace dorvane::async {

void logFailure(std::string_view what, const std::exception_ptr& error)
{
    if (!error || isCancellationError(error))
        return;
    std::string text(what);
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text += " ended with an error: ";
        text += e.what();
    } catch (...) {
        text += " ended with an unknown error";
    }
    log::logger("async").error(text);
}

} // namespace dorvane::async
