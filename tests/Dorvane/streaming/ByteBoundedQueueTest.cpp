#include "Dorvane/streaming/ByteBoundedQueue.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <string>
#include <thread>

using dorvane::streaming::ByteBoundedQueue;
namespace asio = boost::asio;

namespace {

using Queue = ByteBoundedQueue<std::string>;

std::shared_ptr<Queue> oneByteQueue()
{
    return Queue::create(1, [](const std::string& element) { return element.size(); });
}

std::optional<std::string> take(const std::shared_ptr<Queue>& queue)
{
    asio::io_context io;
    std::optional<std::string> taken;
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { taken = co_await queue->next(); }, asio::detached);
    io.run();
    return taken;
}

// Either side's loop may be destroyed while it waits (a test's loop ending, say): the other side,
// on another thread, must then find nobody to wake rather than post to a loop that has gone.
TEST(ByteBoundedQueue, AConsumerWhoseLoopHasGoneIsNotWoken)
{
    auto queue = oneByteQueue();
    {
        asio::io_context io;
        asio::co_spawn(
            io, [&]() -> asio::awaitable<void> { co_await queue->next(); }, asio::detached);
        io.poll();
    }
    std::thread producer([&] { EXPECT_TRUE(queue->putNow("a")); });
    producer.join();
    EXPECT_EQ(take(queue), "a");
}

TEST(ByteBoundedQueue, AProducerWhoseLoopHasGoneIsNotWoken)
{
    auto queue = oneByteQueue();
    ASSERT_TRUE(queue->putNow("a"));
    {
        asio::io_context io;
        asio::co_spawn(
            io, [&]() -> asio::awaitable<void> { co_await queue->put("b"); }, asio::detached);
        io.poll(); // waits: the queue is full
    }
    std::optional<std::string> taken;
    std::thread consumer([&] { taken = take(queue); });
    consumer.join();
    EXPECT_EQ(taken, "a");
    EXPECT_EQ(queue->bufferedBytes(), 0u);
}

} // namespace
