// Races an operation against a deadline: whichever finishes first wins and the other is cancelled.
#pragma once

#include "Platform/async/Sleep.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>

#include <chrono>
#include <stdexcept>
#include <utility>

namespace dorvane::async {

// Thrown when the deadline won the race. Callers turn it into their own error type.
class DeadlineExceeded : public std::runtime_error {
public:
    explicit DeadlineExceeded(std::chrono::steady_clock::duration limit)
        : std::runtime_error("the operation did not finish in time"), limit_(limit)
    {
    }
    std::chrono::steady_clock::duration limit() const { return limit_; }

private:
    std::chrono::steady_clock::duration limit_;
};

// Runs `body` with `limit` as its deadline. Returns the body's result when it finishes first
// (an exception it throws passes through at once); throws DeadlineExceeded when the deadline comes
// first, after the body has been cancelled and has unwound. T must be default-constructible.
//
// Written on the parallel group rather than `||`, which on this Boost waits out the timer when
// the body fails.
template <typename T>
boost::asio::awaitable<T> withDeadline(boost::asio::awaitable<T> body, std::chrono::steady_clock::duration limit)
{
    namespace asio = boost::asio;
    auto executor = co_await asio::this_coro::executor;
    auto [order, bodyError, result, timerError] =
        co_await asio::experimental::make_parallel_group(asio::co_spawn(executor, std::move(body), asio::deferred),
                                                         asio::co_spawn(executor, sleepFor(limit), asio::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    if (order[0] == 0) {
        if (bodyError)
            std::rethrow_exception(bodyError);
        co_return std::move(result);
    }
    if (timerError) // the caller itself was cancelled
        std::rethrow_exception(timerError);
    throw DeadlineExceeded(limit);
}

// The same for a body without a result.
inline boost::asio::awaitable<void> withDeadline(boost::asio::awaitable<void> body,
                                                 std::chrono::steady_clock::duration limit)
{
    namespace asio = boost::asio;
    auto executor = co_await asio::this_coro::executor;
    auto [order, bodyError, timerError] =
        co_await asio::experimental::make_parallel_group(asio::co_spawn(executor, std::move(body), asio::deferred),
                                                         asio::co_spawn(executor, sleepFor(limit), asio::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    if (order[0] == 0) {
        if (bodyError)
            std::rethrow_exception(bodyError);
        co_return;
    }
    if (timerError)
        std::rethrow_exception(timerError);
    throw DeadlineExceeded(limit);
}

} // namespace dorvane::async
