#include "Platform/async/BoundedQueue.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using dorvane::async::BoundedQueue;
namespace asio = boost::asio;

namespace {

using Queue = BoundedQueue<std::string>;

std::shared_ptr<Queue> byteQueue(std::size_t bound)
{
    return Queue::create(bound, [](const std::string& element) { return element.size(); });
}

std::optional<std::string> take(const std::shared_ptr<Queue>& queue)
{
    asio::io_context io;
    std::optional<std::string> taken;
    // A failure the queue hands over leaves io.run() as the exception it carries.
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { taken = co_await queue->next(); },
        [](std::exception_ptr failure) {
            if (failure)
                std::rethrow_exception(failure);
        });
    io.run();
    return taken;
}

TEST(BoundedQueue, ACountBoundRefusesWhenFullAndKeepsTheOldest)
{
    auto queue = Queue::create(2);
    EXPECT_EQ(queue->tryPut("a").held, 1u);
    EXPECT_EQ(queue->tryPut("bb").held, 2u);
    EXPECT_EQ(queue->tryPut("c").outcome, Queue::PutOutcome::refused);
    EXPECT_EQ(take(queue), "a");
    EXPECT_EQ(queue->tryPut("d").outcome, Queue::PutOutcome::enqueued);
    EXPECT_EQ(take(queue), "bb");
    EXPECT_EQ(take(queue), "d");
}

TEST(BoundedQueue, AByteBoundIsFullOnceItHoldsTheBoundAndPutNowPassesIt)
{
    auto queue = byteQueue(4);
    EXPECT_EQ(queue->tryPut("abc").held, 3u);
    EXPECT_EQ(queue->tryPut("defgh").held, 8u); // not yet full: taken whatever its size
    EXPECT_EQ(queue->tryPut("i").outcome, Queue::PutOutcome::refused);
    EXPECT_TRUE(queue->putNow("j"));
    EXPECT_EQ(queue->held(), 9u);
    EXPECT_EQ(queue->depth(), 3u);
}

// `next` returns at once for an element, the end (normal or failed) and abandonment, and only then.
TEST(BoundedQueue, IsReadyWhenNextWouldNotWait)
{
    struct Case {
        const char* what;
        std::function<void(Queue&)> act;
        bool ready;
    };
    const std::vector<Case> cases = {
        {"empty", [](Queue&) {}, false},
        {"an element", [](Queue& q) { q.tryPut("a"); }, true},
        {"an element taken", [](Queue& q) { q.tryPut("a"); (void)take(q.shared_from_this()); }, false},
        {"finished", [](Queue& q) { q.finish(); }, true},
        {"failed", [](Queue& q) { q.finish(std::make_exception_ptr(std::runtime_error("cut"))); }, true},
        {"abandoned", [](Queue& q) { q.abandon(); }, true},
    };
    for (const auto& c : cases) {
        auto queue = Queue::create(4);
        c.act(*queue);
        EXPECT_EQ(queue->ready(), c.ready) << c.what;
    }
}

// `ended` waits out elements, leaving them to `next`, and returns at the end or when cancelled,
// which leaves the queue open.
TEST(BoundedQueue, EndedWaitsForTheEndTakingNothing)
{
    asio::io_context io;
    auto queue = Queue::create(4);
    bool ended = false;
    asio::co_spawn(io, [&]() -> asio::awaitable<void> { co_await queue->ended(); ended = true; }, asio::detached);
    io.poll();
    queue->tryPut("a");
    io.restart();
    io.poll();
    EXPECT_FALSE(ended);
    queue->finish();
    io.restart();
    io.poll();
    EXPECT_TRUE(ended);
    EXPECT_EQ(take(queue), "a");
    EXPECT_EQ(take(queue), std::nullopt);

    auto open = Queue::create(4);
    asio::cancellation_signal cancel;
    bool returned = false;
    asio::co_spawn(io, [&]() -> asio::awaitable<void> { co_await open->ended(); returned = true; },
                   asio::bind_cancellation_slot(cancel.slot(), asio::detached));
    io.restart();
    io.poll();
    EXPECT_FALSE(returned);
    cancel.emit(asio::cancellation_type::terminal);
    io.restart();
    io.poll();
    EXPECT_TRUE(returned);
    EXPECT_EQ(open->tryPut("b").outcome, Queue::PutOutcome::enqueued);
    EXPECT_EQ(take(open), "b");
}

// A waiting put holds its producer back until the consumer makes room, then goes in.
TEST(BoundedQueue, APutWaitsWhileFullAndResumesWhenTheConsumerTakes)
{
    asio::io_context io;
    auto queue = byteQueue(2);
    std::vector<std::string> log;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            for (const char* element : {"ab", "cd", "ef"}) {
                co_await queue->put(element);
                log.push_back(std::string("put ") + element);
            }
            queue->finish();
        },
        asio::detached);
    io.poll();
    EXPECT_EQ(log, (std::vector<std::string>{"put ab"}));
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            while (auto element = co_await queue->next())
                log.push_back("took " + *element);
        },
        asio::detached);
    io.run();
    EXPECT_EQ(log, (std::vector<std::string>{"put ab", "took ab", "put cd", "took cd", "put ef", "took ef"}));
}

// A producer waiting on a full queue is woken once half the bound is free, not by every take: a
// stream that keeps the queue full would otherwise hand a wake-up across threads per element.
TEST(BoundedQueue, AWaitingPutIsWokenOnceHalfTheBoundIsFree)
{
    asio::io_context io;
    auto queue = Queue::create(4);
    for (const char* element : {"a", "b", "c", "d"})
        ASSERT_EQ(queue->tryPut(element).outcome, Queue::PutOutcome::enqueued);
    bool put = false;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            co_await queue->put("e");
            put = true;
        },
        asio::detached);
    io.poll();
    ASSERT_FALSE(put);
    EXPECT_EQ(take(queue), "a");
    io.poll();
    EXPECT_FALSE(put) << "three of four held: the producer waits on";
    EXPECT_EQ(take(queue), "b");
    io.run();
    EXPECT_TRUE(put);
    EXPECT_EQ(queue->depth(), 3u);
}

// However the queue ends, its termination action runs once, and what comes after is told so.
TEST(BoundedQueue, TheTerminationActionRunsOnceWhicheverSideEndsFirst)
{
    struct Case {
        const char* what;
        bool finishFirst;
        bool attachLate;
    };
    for (const Case& c : {Case{"finish, then abandon", true, false}, Case{"abandon, then finish", false, false},
                          Case{"attached after the end", true, true}}) {
        auto queue = Queue::create(4);
        int runs = 0;
        if (!c.attachLate)
            queue->onTermination([&] { ++runs; });
        if (c.finishFirst) {
            queue->finish(std::make_exception_ptr(std::runtime_error("cut")));
            queue->abandon();
        } else {
            queue->abandon();
            queue->finish();
        }
        if (c.attachLate)
            queue->onTermination([&] { ++runs; });
        EXPECT_EQ(runs, 1) << c.what;
        EXPECT_EQ(queue->tryPut("x").outcome, Queue::PutOutcome::terminated) << c.what;
        EXPECT_FALSE(queue->putNow("x")) << c.what;
    }
}

TEST(BoundedQueue, TheConsumerSeesWhatIsHeldThenTheFailure)
{
    auto queue = Queue::create(4);
    queue->tryPut("a");
    queue->finish(std::make_exception_ptr(std::runtime_error("cut")));
    EXPECT_EQ(take(queue), "a");
    EXPECT_THROW(take(queue), std::runtime_error);
}

// Either side's loop may be destroyed while it waits (a test's loop ending, say): the other side,
// on another thread, must then find nobody to wake rather than post to a loop that has gone.
TEST(BoundedQueue, AConsumerWhoseLoopHasGoneIsNotWoken)
{
    auto queue = byteQueue(1);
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

TEST(BoundedQueue, AProducerWhoseLoopHasGoneIsNotWoken)
{
    auto queue = byteQueue(1);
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
    EXPECT_EQ(queue->held(), 0u);
}

// Producer and consumer on two threads with a bound far smaller than the stream: every element
// arrives once and in order, however the two sides' waits and wake-ups interleave.
TEST(BoundedQueue, AStreamBetweenTwoThreadsArrivesWholeAndInOrder)
{
    constexpr int count = 20000;
    for (const std::size_t bound : {std::size_t(1), std::size_t(7)}) {
        auto queue = Queue::create(bound);
        asio::io_context producerLoop;
        asio::io_context consumerLoop;
        asio::co_spawn(
            producerLoop,
            [&]() -> asio::awaitable<void> {
                for (int i = 0; i < count; ++i)
                    co_await queue->put(std::to_string(i));
                queue->finish();
            },
            asio::detached);
        std::vector<std::string> taken;
        asio::co_spawn(
            consumerLoop,
            [&]() -> asio::awaitable<void> {
                while (auto element = co_await queue->next())
                    taken.push_back(std::move(*element));
            },
            asio::detached);
        std::thread producer([&] { producerLoop.run(); });
        consumerLoop.run();
        producer.join();
        ASSERT_EQ(taken.size(), std::size_t(count)) << "bound " << bound;
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(taken[std::size_t(i)], std::to_string(i)) << "bound " << bound;
    }
}

// Cancelling a side while it waits ends that wait at once: a cancelled consumer abandons the queue
// (later puts are refused), a cancelled producer leaves the queue as it was.
TEST(BoundedQueue, CancellingAWaitingSideEndsItsWait)
{
    for (const bool consumer : {true, false}) {
        asio::io_context io;
        auto queue = Queue::create(1);
        if (!consumer) {
            ASSERT_TRUE(queue->putNow("held"));
        }
        asio::cancellation_signal signal;
        std::exception_ptr ended;
        bool done = false;
        auto body = [&]() -> asio::awaitable<void> {
            if (consumer) {
                co_await queue->next();
            } else {
                co_await queue->put("more");
            }
        };
        asio::co_spawn(io, body(), asio::bind_cancellation_slot(signal.slot(), [&](std::exception_ptr failure) {
                           ended = failure;
                           done = true;
                       }));
        io.poll();
        ASSERT_FALSE(done) << (consumer ? "consumer" : "producer") << " did not wait";
        signal.emit(asio::cancellation_type::all);
        io.run();
        ASSERT_TRUE(done);
        EXPECT_TRUE(ended) << "a cancelled wait must end with an error";
        EXPECT_EQ(queue->abandoned(), consumer);
        EXPECT_EQ(queue->depth(), consumer ? 0u : 1u);
    }
}

} // namespace
