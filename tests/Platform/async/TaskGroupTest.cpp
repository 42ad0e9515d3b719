#include "Platform/async/TaskGroup.h"
#include "Platform/async/OwnedTasks.h"

#include <boost/asio/detached.hpp>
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
