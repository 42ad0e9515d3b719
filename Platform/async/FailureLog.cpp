/*
 * Turns a caught exception into one log line: both entry points drop a null pointer and a
 * cancellation first, then get the text from whatOf, which rethrows the exception to learn its
 * type.
 */
#include "Platform/async/FailureLog.h"

#include "Platform/async/CancellationError.h"
#include "Platform/log/Log.h"

#include <optional>
#include <string>

namespace dorvane::async {

namespace {

// The failure's own text; none for an error that is no std::exception.
std::optional<std::string> whatOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

void logFailure(std::string_view what, const std::exception_ptr& error)
{
    if (!error || isCancellationError(error))
        return;
    std::string text(what);
    if (auto detail = whatOf(error))
        text += " ended with an error: " + *detail;
    else
        text += " ended with an unknown error";
    log::logger("async").error(text);
}

void ignoreFailure(std::string_view reason) noexcept
{
    // Tested first, so that with debug off no exception is fetched and no text is built.
    if (!log::isEnabled(log::Level::debug))
        return;
    // Null when no exception is being handled, so a call from outside a catch handler logs
    // nothing.
    const std::exception_ptr error = std::current_exception();
    if (!error || isCancellationError(error))
        return;
    log::logger("async").debug("let go (" + std::string(reason) + "): " + whatOf(error).value_or("an unknown error"));
}

} // namespace dorvane::async
