/*
 * Runs two detached tasks on one loop, one that fails by itself and one that is cancelled, then
 * compares the captured log with the single line expected.
 */
#include "Platform/async/DetachedTask.h"

#include "Platform/async/Sleep.h"
#include "tests/Platform/async/CapturedLog.h"
#include "tests/Platform/async/FailingTask.h"

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace asio = boost::asio;
using dorvane::async::DetachedTask;
using dorvane::testing::CapturedLog;
using dorvane::testing::failAfterAWait;

namespace {

asio::awaitable<void> waitLong(bool* cancelled)
{
    try {
        co_await dorvane::async::sleepFor(std::chrono::hours(1));
    } catch (...) {
        *cancelled = true;
        // The task has to end with the cancellation error; swallowing it would turn this into a
        // normal return, and the silence in the log would prove nothing.
        throw;
    }
}

// Nobody awaits a detached task, so its failure is logged under its name; a cancellation is its
// normal end and logs nothing.
TEST(DetachedTask, AFailureIsLoggedUnderTheTasksNameAndACancellationIsNot)
{
    CapturedLog captured;
    asio::io_context io;
    bool cancelled = false;
    auto failing = DetachedTask::spawn(io.get_executor(), failAfterAWait("socket reset"), "watch-source");
    auto waiting = DetachedTask::spawn(io.get_executor(), waitLong(&cancelled), "watch deadline");
    // Long enough for the 1ms failure, far too short for the one-hour wait. Work is still pending
    // afterwards, so the loop has not stopped and run() can continue without restart().
    io.run_for(std::chrono::milliseconds(100));
    waiting->cancel();
    io.run();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(captured.lines, (std::vector<std::string>{"error watch-source ended with an error: socket reset"}));
}

} // namespace
