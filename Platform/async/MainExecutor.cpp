/*
 * Keeps one executor in a function-local static, empty until the first install, which
 * ScopedMainExecutor swaps and the free functions read without a lock.
 */
#include "Platform/async/MainExecutor.h"

#include <stdexcept>
#include <utility>

namespace dorvane::async {
namespace {

boost::asio::any_io_executor& installed()
{
    static boost::asio::any_io_executor executor;
    return executor;
}

} // namespace

boost::asio::any_io_executor mainExecutor()
{
    if (!installed())
        throw std::logic_error("no main executor is installed");
    return installed();
}

bool hasMainExecutor() { return static_cast<bool>(installed()); }

ScopedMainExecutor::ScopedMainExecutor(boost::asio::any_io_executor executor)
    : previous_(std::exchange(installed(), std::move(executor)))
{
}

// Nested scopes must end in reverse order, or an older executor replaces a newer one.
ScopedMainExecutor::~ScopedMainExecutor() { installed() = std::move(previous_); }

} // namespace dorvane::async
