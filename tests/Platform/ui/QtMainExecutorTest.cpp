#include "Platform/ui/QtMainExecutor.h"

#include "Platform/async/Deadline.h"
#include "Platform/async/EventLoopGroup.h"
#include "Platform/async/MainExecutor.h"
#include "tests/Platform/ui/TestApplication.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
namespace asio = boost::asio;

TEST(QtMainExecutor, CoroutinesResumeOnTheMainThreadAndRaceAcrossLoops)
{
    dorvane::test::processApplication();
    QEventLoop events;
    dorvane::ui::QtMainLoop loop;
    dorvane::async::ScopedMainExecutor installed(asio::any_io_executor(loop.executor()));
    dorvane::async::EventLoopGroup group(2);

    const auto mainThread = std::this_thread::get_id();
    bool resumedOnMain = false;
    bool deadlineWon = false;
    asio::co_spawn(dorvane::async::mainExecutor(), [&]() -> asio::awaitable<void> {
        asio::steady_timer timer(group.executor(), 2ms);
        co_await timer.async_wait(asio::use_awaitable);
        resumedOnMain = std::this_thread::get_id() == mainThread;

        auto slow = [&]() -> asio::awaitable<void> {
            asio::steady_timer never(group.executor(), 1h);
            co_await never.async_wait(asio::use_awaitable);
        };
        try {
            co_await dorvane::async::withDeadline(slow(), 5ms);
        } catch (const dorvane::async::DeadlineExceeded&) {
            deadlineWon = std::this_thread::get_id() == mainThread;
        }
        events.quit();
    }, asio::detached);
    QTimer::singleShot(10000, &events, &QEventLoop::quit); // a broken executor must not hang the suite
    events.exec();
    EXPECT_TRUE(resumedOnMain);
    EXPECT_TRUE(deadlineWon);
    group.shutdown();
}

TEST(QtMainExecutor, PostedWorkRunsInOrderOnTheEventLoop)
{
    dorvane::test::processApplication();
    QEventLoop events;
    dorvane::ui::QtMainLoop loop;
    std::vector<int> order;
    auto executor = asio::any_io_executor(loop.executor());
    for (int i = 0; i < 3; ++i)
        asio::post(executor, [&order, i] { order.push_back(i); });
    EXPECT_TRUE(order.empty()); // never runs inline
    asio::post(executor, [&events] { events.quit(); });
    events.exec();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

// Many calls queued from a loop thread, each carrying what that thread wrote just before (move-only, as
// Asio's handlers may be): the main thread runs them in order and reads all of it. Under
// ThreadSanitizer, a hand-over it cannot see through Qt's queue shows here as a race.
TEST(QtMainExecutor, CallsQueuedFromALoopThreadSeeWhatItWroteBefore)
{
    dorvane::test::processApplication();
    QEventLoop events;
    dorvane::ui::QtMainLoop loop;
    dorvane::async::EventLoopGroup group(1);
    auto executor = asio::any_io_executor(loop.executor());

    constexpr int calls = 5000;
    std::vector<int> carried;
    const auto mainThread = std::this_thread::get_id();
    bool allOnMain = true;
    asio::post(group.executor(), [&] {
        for (int i = 0; i < calls; ++i) {
            auto value = std::make_unique<int>(i * 7);
            asio::post(executor, [&, value = std::move(value)] {
                allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
                carried.push_back(*value);
            });
        }
        asio::post(executor, [&] { events.quit(); });
    });
    QTimer::singleShot(30000, &events, &QEventLoop::quit); // a broken executor must not hang the suite
    events.exec();
    group.shutdown();

    EXPECT_TRUE(allOnMain);
    ASSERT_EQ(carried.size(), std::size_t(calls));
    for (int i = 0; i < calls; ++i)
        ASSERT_EQ(carried[std::size_t(i)], i * 7) << "call " << i;
}
