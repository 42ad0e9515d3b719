#include "Platform/async/RunOn.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <gtest/gtest.h>

#include <chrono>

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {

// One turn of a loop that may have run out of work before.
void turn(asio::io_context& loop)
{
    loop.restart();
    loop.poll();
}

asio::awaitable<int> waitLong()
{
    asio::steady_timer timer(co_await asio::this_coro::executor, 1h);
    co_await timer.async_wait(asio::use_awaitable);
    co_return 1;
}

// A cancelled caller makes the body end with the cancellation; that must reach the caller as its
// error and not escape the body's loop as an unhandled exception.
TEST(RunOn, ACancelledBodyEndsInsideItsLoop)
{
    asio::io_context caller;
    asio::io_context other;
    asio::cancellation_signal cancel;
    std::exception_ptr outcome;
    bool ended = false;
    asio::co_spawn(caller, dorvane::async::runOn(other.get_executor(), waitLong()),
                   asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr error, int) {
                       outcome = error;
                       ended = true;
                   }));
    turn(caller);
    turn(other); // the body is now waiting on its timer
    cancel.emit(asio::cancellation_type::all);
    for (int i = 0; i < 100 && !ended; ++i) {
        EXPECT_NO_THROW(turn(other));
        EXPECT_NO_THROW(turn(caller));
    }
    EXPECT_NO_THROW(turn(other));
    ASSERT_TRUE(ended);
    ASSERT_TRUE(outcome);
    try {
        std::rethrow_exception(outcome);
    } catch (const boost::system::system_error& error) {
        EXPECT_EQ(error.code(), asio::error::operation_aborted);
    }
}

// The caller is cancelled on the body's own loop before the body runs; the body finishes without ever
// suspending. Its last step must not throw the cancellation out of the loop.
TEST(RunOn, ABodyCancelledBeforeItRunsEndsInsideItsLoop)
{
    asio::io_context caller;
    asio::io_context other;
    asio::cancellation_signal cancel;
    asio::post(other, [&] { cancel.emit(asio::cancellation_type::all); });
    bool ended = false;
    asio::co_spawn(caller, dorvane::async::runOn(other.get_executor(), []() -> asio::awaitable<int> { co_return 7; }()),
                   asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr, int) { ended = true; }));
    turn(caller);
    for (int i = 0; i < 100 && !ended; ++i) {
        ASSERT_NO_THROW(turn(other));
        ASSERT_NO_THROW(turn(caller));
    }
    EXPECT_TRUE(ended);
}

TEST(RunOn, AFinishedBodyGivesItsValue)
{
    asio::io_context caller;
    asio::io_context other;
    int value = 0;
    asio::co_spawn(caller, dorvane::async::runOn(other.get_executor(), []() -> asio::awaitable<int> { co_return 7; }()),
                   [&](std::exception_ptr, int result) { value = result; });
    for (int i = 0; i < 100 && value == 0; ++i) {
        turn(other);
        turn(caller);
    }
    EXPECT_EQ(value, 7);
}

} // namespace
