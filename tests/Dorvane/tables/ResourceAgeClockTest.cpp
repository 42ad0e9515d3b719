#include "Dorvane/tables/ResourceAgeClock.h"

#include "Platform/async/MainExecutor.h"
#include "tests/Dorvane/TestLoop.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <deque>

namespace dorvane::tables {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::system_clock::time_point;

// A monotonic clock whose sleeps end only when the test says so.
struct ManualClock {
    boost::asio::io_context& io;
    std::vector<std::chrono::steady_clock::duration> requested;
    std::deque<std::shared_ptr<boost::asio::steady_timer>> sleepers;

    async::Clock clock()
    {
        async::Clock clock;
        clock.now = [] { return std::chrono::steady_clock::now(); };
        clock.sleep = [this](std::chrono::steady_clock::duration duration) -> boost::asio::awaitable<void> {
            requested.push_back(duration);
            auto timer = std::make_shared<boost::asio::steady_timer>(io, std::chrono::steady_clock::time_point::max());
            sleepers.push_back(timer);
            try {
                co_await timer->async_wait(boost::asio::use_awaitable);
            } catch (const boost::system::system_error& error) {
                if (error.code() != boost::asio::error::operation_aborted || timer->expiry() != std::chrono::steady_clock::time_point::min())
                    throw;
            }
        };
        return clock;
    }
    // Ends the oldest sleep as if its time had come.
    void wake()
    {
        auto timer = sleepers.front();
        sleepers.pop_front();
        timer->expires_at(std::chrono::steady_clock::time_point::min());
    }
};

TEST(ResourceAgeClockTest, TicksTakeTheWallClockEachTimeAndStopWhenCancelled)
{
    boost::asio::io_context io;
    async::ScopedMainExecutor main{io.get_executor()};
    std::deque<TimePoint> wall{TimePoint(100s), TimePoint(105s), TimePoint(105s), TimePoint(90s)};
    ResourceAgeClock ageClock([&] {
        TimePoint next = wall.front();
        if (wall.size() > 1)
            wall.pop_front();
        return next;
    });
    EXPECT_EQ(ageClock.now(), TimePoint(100s)); // a clock never run keeps its creation time
    int notifications = 0;
    ageClock.nowChanged.connect([&] { ++notifications; });

    ManualClock manual{io, {}, {}};
    boost::asio::cancellation_signal cancel;
    bool ended = false;
    boost::asio::co_spawn(io, ageClock.run(manual.clock()),
                          boost::asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr) { ended = true; }));
    ASSERT_TRUE(dorvane::testing::runUntil(io, [&] { return manual.sleepers.size() == 1; }));
    EXPECT_EQ(manual.requested.front(), 5s);

    manual.wake();
    ASSERT_TRUE(dorvane::testing::runUntil(io, [&] { return manual.sleepers.size() == 1; }));
    EXPECT_EQ(ageClock.now(), TimePoint(105s));
    EXPECT_EQ(notifications, 1);

    manual.wake(); // the same time again: no notification
    ASSERT_TRUE(dorvane::testing::runUntil(io, [&] { return manual.sleepers.size() == 1; }));
    EXPECT_EQ(notifications, 1);

    manual.wake(); // the wall clock set back is taken over as it is
    ASSERT_TRUE(dorvane::testing::runUntil(io, [&] { return manual.sleepers.size() == 1; }));
    EXPECT_EQ(ageClock.now(), TimePoint(90s));

    cancel.emit(boost::asio::cancellation_type::terminal);
    ASSERT_TRUE(dorvane::testing::runUntil(io, [&] { return ended; }));
    EXPECT_EQ(ageClock.now(), TimePoint(90s));
    EXPECT_EQ(notifications, 2);
}

} // namespace
} // namespace dorvane::tables
