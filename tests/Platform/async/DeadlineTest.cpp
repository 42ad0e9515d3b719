/*
 * Races coroutine bodies against time limits on real timers. runToEnd drives each race and turns
 * the coroutine's result or exception back into an ordinary return or throw that the checks can
 * use. The body's wait and the limit lie far apart, such as 1ms against 10s, so a slow machine
 * should not change which one wins.
 */
#include "Platform/async/Deadline.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;
namespace asio = boost::asio;
using dorvane::async::DeadlineExceeded;
using dorvane::async::sleepFor;
using dorvane::async::withDeadline;

namespace {

// Runs `task` to completion on a private io_context and returns what it produced.
template <typename T>
T runToEnd(asio::awaitable<T> task)
{
    asio::io_context io;
    std::optional<T> result;
    std::exception_ptr failure;
    asio::co_spawn(io, std::move(task), [&](std::exception_ptr e, T value) {
        failure = e;
        if (!e)
            result = std::move(value);
    });
    // Returns once no work is left, so the completion handler has filled failure or result before
    // they are read.
    io.run();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

} // namespace

TEST(Deadline, ReturnsTheBodyWhenItFinishesFirst)
{
    auto body = []() -> asio::awaitable<int> {
        co_await sleepFor(1ms);
        co_return 42;
    };
    EXPECT_EQ(runToEnd(withDeadline(body(), 10s)), 42);
}

TEST(Deadline, ThrowsDeadlineExceededAndCancelsTheBody)
{
    bool bodySawCancellation = false;
    auto body = [&]() -> asio::awaitable<int> {
        try {
            co_await sleepFor(1h);
        } catch (const boost::system::system_error& e) {
            // A cancelled timer wait reports operation_aborted. Throwing it on lets the body end
            // as cancelled instead of returning 1.
            bodySawCancellation = e.code() == asio::error::operation_aborted;
            throw;
        }
        co_return 1;
    };
    auto race = [&]() -> asio::awaitable<bool> {
        try {
            co_await withDeadline(body(), 5ms);
        } catch (const DeadlineExceeded& e) {
            co_return e.limit() == 5ms;
        }
        co_return false;
    };
    EXPECT_TRUE(runToEnd(race()));
    EXPECT_TRUE(bodySawCancellation);
}

TEST(Deadline, PassesTheBodysOwnErrorThrough)
{
    auto body = []() -> asio::awaitable<int> {
        throw std::invalid_argument("bad input");
        // Makes the lambda a coroutine. Without it the exception would leave the call to body()
        // itself, and the test would pass without withDeadline ever running.
        co_return 0;
    };
    EXPECT_THROW(runToEnd(withDeadline(body(), 10s)), std::invalid_argument);
}

TEST(Deadline, WorksForBodiesWithoutAResult)
{
    auto race = []() -> asio::awaitable<int> {
        co_await withDeadline(sleepFor(1ms), 10s);
        try {
            co_await withDeadline(sleepFor(1h), 1ms);
        } catch (const DeadlineExceeded&) {
            // 2 shows that the deadline struck; 1 means the one-hour sleep returned normally.
            co_return 2;
        }
        co_return 1;
    };
    EXPECT_EQ(runToEnd(race()), 2);
}
