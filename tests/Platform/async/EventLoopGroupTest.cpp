/*
 * Checks which threads run the work and that stopping the group can be repeated, with a promise,
 * thread ids and an atomic counter carrying the findings back to the test.
 */
#include "Platform/async/EventLoopGroup.h"
#include "Platform/async/Deadline.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <gtest/gtest.h>

#include <future>

using namespace std::chrono_literals;
namespace asio = boost::asio;
using dorvane::async::EventLoopGroup;

TEST(EventLoopGroup, RunsWorkOnItsOwnThreads)
{
    EventLoopGroup group(2);
    std::promise<bool> onGroupThread;
    asio::post(group.executor(), [&] { onGroupThread.set_value(group.isInGroupThread()); });
    // get() blocks until the handler has set the value, so the handler does not miss the promise
    // it captured by reference.
    EXPECT_TRUE(onGroupThread.get_future().get());
    EXPECT_FALSE(group.isInGroupThread());
}

TEST(EventLoopGroup, IoOnTheGroupCompletesBackOnTheCallersExecutor)
{
    EventLoopGroup group(2);
    asio::io_context main;
    const auto mainThread = std::this_thread::get_id();
    bool resumedOnMain = false;
    asio::co_spawn(main, [&]() -> asio::awaitable<void> {
        // The timer belongs to the group but the coroutine to main. use_awaitable resumes a
        // coroutine on its own executor, so the next line runs in main.run().
        asio::steady_timer timer(group.executor(), 2ms);
        co_await timer.async_wait(asio::use_awaitable);
        resumedOnMain = std::this_thread::get_id() == mainThread;
    }, asio::detached);
    main.run();
    EXPECT_TRUE(resumedOnMain);
}

TEST(EventLoopGroup, ShutdownJoinsAndCanBeRepeated)
{
    EventLoopGroup group(3);
    std::atomic<int> ran{0};
    for (int i = 0; i < 10; ++i)
        asio::post(group.executor(), [&] { ++ran; });
    // All ten handlers finish before shutdown is called, so the count does not depend on what
    // shutdown does with queued work.
    while (ran.load() < 10)
        std::this_thread::yield();
    group.shutdown();
    group.shutdown();
    EXPECT_EQ(ran.load(), 10);
}
