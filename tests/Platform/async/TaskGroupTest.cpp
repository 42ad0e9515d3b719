#include "Platform/async/TaskGroup.h"
#include "Platform/async/OwnedTasks.h"

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;
namespace asio = boost::asio;
using dorvane::async::collectAll;
using dorvane::async::sleepFor;
using dorvane::async::TaskResult;

namespace {

asio::awaitable<int> delayed(int value, std::chrono::milliseconds delay, int* running = nullptr, int* peak = nullptr)
{
    if (running) {
        ++*running;
        *peak = std::max(*peak, *running);
    }
    co_await sleepFor(delay);
    if (running)
        --*running;
    if (value < 0)
        throw std::runtime_error("negative");
    co_return value;
}

} // namespace

TEST(TaskGroup, CollectsResultsInTheOrderGivenWhateverOrderTheyFinish)
{
    asio::io_context io;
    std::vector<TaskResult<int>> results;
    asio::co_spawn(io, [&]() -> asio::awaitable<void> {
        std::vector<asio::awaitable<int>> tasks;
        tasks.push_back(delayed(1, 30ms));
        tasks.push_back(delayed(-1, 1ms));
        tasks.push_back(delayed(3, 10ms));
        results = co_await collectAll(std::move(tasks));
    }, asio::detached);
    io.run();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].value, 1);
    EXPECT_FALSE(results[1].succeeded());
    EXPECT_TRUE(results[1].error);
    EXPECT_EQ(results[2].value, 3);
}

TEST(TaskGroup, HonoursTheConcurrencyLimit)
{
    asio::io_context io;
    int running = 0;
    int peak = 0;
    std::vector<TaskResult<int>> results;
    asio::co_spawn(io, [&]() -> asio::awaitable<void> {
        std::vector<asio::awaitable<int>> tasks;
        for (int i = 0; i < 9; ++i)
            tasks.push_back(delayed(i, 2ms, &running, &peak));
        results = co_await collectAll(std::move(tasks), 4);
    }, asio::detached);
    io.run();
    EXPECT_EQ(peak, 4);
    ASSERT_EQ(results.size(), 9u);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(results[i].value, i);
}

TEST(TaskGroup, CancellingTheCallerStopsRunningChildrenAndStartsNoMore)
{
    asio::io_context io;
    int started = 0;
    int peak = 0;
    dorvane::async::OwnedTasks owner(io.get_executor());
    owner.spawn([](int* running, int* highest) -> asio::awaitable<void> {
        std::vector<asio::awaitable<int>> tasks;
        for (int i = 0; i < 6; ++i)
            tasks.push_back(delayed(i, 1h, running, highest));
        co_await collectAll(std::move(tasks), 2);
    }(&started, &peak));
    io.run_for(10ms);
    owner.cancelAll();
    io.run();
    EXPECT_EQ(peak, 2); // the four that had not started never did
}

namespace {

// Finishes on its own after a few turns of the loop, whether cancelled or not.
asio::awaitable<int> yieldingThrice()
{
    for (int i = 0; i < 3; ++i)
        co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    co_return 1;
}

} // namespace

TEST(TaskGroup, ACancellationStillQueuedWhenTheChildrenEndTouchesNothingFreed)
{
    // On an executor that never runs a handler inline (as the main loop's), each child's
    // cancellation is a queued handler; children that end before it runs must not free what it uses.
    for (int steps = 1; steps < 40; ++steps) {
        asio::io_context io;
        const asio::any_io_executor queued = asio::require(io.get_executor(), asio::execution::blocking.never);
        dorvane::async::OwnedTasks owner(queued);
        owner.spawn([]() -> asio::awaitable<void> {
            std::vector<asio::awaitable<int>> tasks;
            for (int i = 0; i < 3; ++i)
                tasks.push_back(yieldingThrice());
            co_await collectAll(std::move(tasks));
        }());
        for (int i = 0; i < steps; ++i)
            io.run_one();
        owner.cancelAll();
        io.run();
    }
}

TEST(TaskGroup, AnEmptySetFinishesAtOnce)
{
    asio::io_context io;
    bool done = false;
    asio::co_spawn(io, [&]() -> asio::awaitable<void> {
        auto results = co_await collectAll(std::vector<asio::awaitable<int>>{});
        done = results.empty();
    }, asio::detached);
    io.run();
    EXPECT_TRUE(done);
}

namespace {

// An operation whose cancellation completes it inline, inside the canceller's emit, as some
// channels and hand-written operations do.
asio::awaitable<int> cancelledInline()
{
    co_await asio::async_initiate<const asio::use_awaitable_t<>, void()>(
        [](auto handler) {
            auto slot = asio::get_associated_cancellation_slot(handler);
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            slot.assign([shared](asio::cancellation_type) {
                auto resume = std::move(*shared); // completing clears the slot, and this lambda with it
                resume();
            });
        },
        asio::use_awaitable);
    co_return 0;
}

} // namespace

TEST(TaskGroup, SurvivesChildrenThatFinishInsideTheirCancellation)
{
    asio::io_context io;
    dorvane::async::OwnedTasks owner(io.get_executor());
    bool ended = false;
    owner.spawn([](bool* done) -> asio::awaitable<void> {
        std::vector<asio::awaitable<int>> tasks;
        for (int i = 0; i < 3; ++i)
            tasks.push_back(cancelledInline());
        co_await collectAll(std::move(tasks));
        *done = true;
    }(&ended));
    io.run_for(5ms);
    owner.cancelAll();
    io.run();
    EXPECT_TRUE(ended); // every child ended, so the group returns their outcomes
}
