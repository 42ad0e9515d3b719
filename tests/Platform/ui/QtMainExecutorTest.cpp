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
