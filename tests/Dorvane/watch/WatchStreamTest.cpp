/*
 * Tests the path of a watch response from raw chunks to batches of decoded lines, along with its
 * limits, deadline and cancellation. Chunks are cut into lines by a source stage, pass through a
 * relay that enforces the deadline, and reach a consumer coroutine on the test's own loop, which
 * records them in an Outcome. The stages run on strands of the shared event loop group, so tests
 * poll with runUntil for a condition instead of assuming that a sent chunk has arrived. The
 * deadline follows the manual clock.
 */
#include "Dorvane/watch/WatchStream.h"

#include "Dorvane/client/DynamicClientError.h"
#include "Platform/async/EventLoopGroup.h"
#include "WatchTestSupport.h"

#include <boost/asio/bind_cancellation_slot.hpp>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include <gtest/gtest.h>

#include <thread>

namespace asio = boost::asio;
// A namespace of its own, so that its using-directives reach no other source of a unity batch.
namespace dorvane::watch::streamtest {

using namespace dorvane::watch::testing;
namespace async = dorvane::async;
using dorvane::client::TransportFailure;

namespace {

TEST(WatchRequestTest, TimeoutIsBoundedAndWatchIsForced)
{
    struct Case {
        std::optional<std::string> given;
        std::string sent;
    };
    // Numbers are clamped to 1 through 540: "0" and "-5" become 1, "1000" becomes 540. Text that
    // is not wholly a number, such as " 5" or "5s", counts as absent and gives 540, while a
    // leading plus is accepted. A value too large to parse ends at 540 too.
    const std::vector<Case> cases = {
        {std::nullopt, "540"}, {"0", "1"},   {"-5", "1"},    {"1000", "540"}, {"abc", "540"},
        {"", "540"},           {" 5", "540"}, {"+60", "60"}, {"300", "300"},  {"99999999999999999999", "540"},
        {"5s", "540"},
    };
    for (const auto& c : cases) {
        // Starts with the opposite value, to show that the caller's own setting is overwritten and
        // not merely filled in when absent.
        Query query{{"watch", "false"}};
        if (c.given)
            query["timeoutSeconds"] = *c.given;
        const auto request = prepareWatchRequest(query);
        EXPECT_EQ(request.query.at("timeoutSeconds"), c.sent) << c.given.value_or("(absent)");
        EXPECT_EQ(request.query.at("watch"), "1");
        // The local deadline leaves the server 30 seconds beyond its own timeout: 540 gives 570,
        // and "0", sent as 1, gives 31.
        EXPECT_EQ(request.deadlineDuration(), std::chrono::seconds(std::stoi(c.sent) + 30));
    }
}

// Collects what a consumer on the test's own loop receives from a stream of text lines.
class WatchStreamTest : public ::testing::Test {
protected:
    // Written by collect() and polled by the tests on the same loop, so it needs no lock. Exactly
    // one of `ended` and `failure` is set when reading is over.
    struct Outcome {
        std::vector<std::string> elements;
        std::vector<std::size_t> batches; // the size of each batch handed over
        bool ended = false;
        std::exception_ptr failure;
        bool done() const { return ended || failure; }
    };

    WatchStreamTest()
    {
        environment.makeStrand = [] {
            return asio::any_io_executor(asio::make_strand(dorvane::async::EventLoopGroup::shared().context()));
        };
        environment.clock = clock.clock();
    }

    WatchBatches<std::string> open(Query query = {})
    {
        // The decoder copies each line into a string, because the view it is given is not an owner
        // of the bytes.
        return openWatchStream<std::string>(client, "/api/v1/pods", std::move(query), "application/json",
                                            [](std::string_view line) { return std::string(line); }, environment);
    }

    // Reads `reader` to its end or failure into `out`.
    static asio::awaitable<void> collect(WatchBatches<std::string> reader, Outcome* out)
    {
        // A batch that is empty as an optional means a regular end; a failure arrives as an
        // exception. Batches read before a failure stay in `out`, so tests can check what was
        // delivered ahead of it. Cancellation is caught here as well and recorded as a failure.
        try {
            while (auto batch = co_await reader.next()) {
                out->batches.push_back(batch->size());
                out->elements.insert(out->elements.end(), batch->begin(), batch->end());
            }
            out->ended = true;
        } catch (...) {
            out->failure = std::current_exception();
        }
    }

    // The coroutine takes the reader over and its frame keeps it alive. Being detached, it reports
    // only through `outcome`, so a test consumes one stream.
    void consume(WatchBatches<std::string> reader)
    {
        asio::co_spawn(io, collect(std::move(reader), &outcome), asio::detached);
    }

    // Requires a recorded failure, since rethrowing a null exception pointer is undefined.
    std::string failureText() const
    {
        try {
            std::rethrow_exception(outcome.failure);
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    asio::io_context io;
    ManualClock clock;
    WatchStreamEnvironment environment;
    std::shared_ptr<ScriptedClient> client = std::make_shared<ScriptedClient>();
    Outcome outcome;
};

TEST_F(WatchStreamTest, LinesAreCutAtLineFeedsAcrossChunks)
{
    auto response = client->queueWatch();
    consume(open());
    // The second object is split between two chunks and has to be joined before it is decoded. The
    // blank lines that follow yield no elements, and the carriage return stays part of the third
    // line because only the line feed separates.
    response->send("{\"a\":1}\n{\"b\"");
    response->send(":2}\n\n\n{\"c\":3}\r\n");
    response->end();
    ASSERT_TRUE(runUntil(io, [&] { return outcome.done(); }));
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.elements, (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}", "{\"c\":3}\r"}));
    const auto calls = client->watchCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].query.at("watch"), "1");
    EXPECT_EQ(calls[0].query.at("timeoutSeconds"), "540");
}

TEST_F(WatchStreamTest, BodyEndingInsideALineLosesContinuity)
{
    auto response = client->queueWatch();
    consume(open());
    // "one" is complete and is delivered first. "two" never gets its line feed, so the end of the
    // body counts as a lost event and not as a regular end.
    response->send("one\ntwo");
    response->end();
    ASSERT_TRUE(runUntil(io, [&] { return outcome.done(); }));
    EXPECT_EQ(outcome.elements, std::vector<std::string>{"one"});
    EXPECT_EQ(failureText(), "Watch ended with an incomplete event; continuity was lost.");
}

TEST_F(WatchStreamTest, LineOfExactlyTheLimitPassesAndOneMoreFailsBeforeItsEnd)
{
    // The limit counts the bytes before the line feed: eight pass, with the feed as a ninth byte
    // on the wire. Nine bytes without a feed already fail, so an endless line cannot grow the
    // buffer while its end is awaited.
    client->mutableLimits().lineBytes = 8;
    auto response = client->queueWatch();
    consume(open());
    response->send(std::string(8, 'x') + "\n");
    response->send(std::string(9, 'y')); // no line feed yet
    ASSERT_TRUE(runUntil(io, [&] { return outcome.done(); }));
    EXPECT_EQ(outcome.elements, std::vector<std::string>{std::string(8, 'x')});
    EXPECT_EQ(failureText(), "Stream line exceeded 8 bytes; continuity was lost.");
}

TEST_F(WatchStreamTest, RefusedStatusFailsWithoutElements)
{
    // The failure is queued in place of a response, so it comes from opening the watch. It reaches
    // the consumer through the same reader as a failure in mid-stream would.
    client->queueWatchFailure(
        std::make_exception_ptr(dorvane::client::DynamicClientError::httpStatus(410, "too old resource version")));
    consume(open());
    ASSERT_TRUE(runUntil(io, [&] { return outcome.done(); }));
    EXPECT_TRUE(outcome.elements.empty());
    EXPECT_EQ(failureText(), "HTTP 410: too old resource version");
}

// A consumer that does not read holds the reader back instead of losing the stream: the reader stops
// taking chunks once both queues are full, and every element still arrives, in order.
TEST_F(WatchStreamTest, SlowConsumerHoldsTheReaderBackAndLosesNothing)
{
    // Allows two elements per queue. Each line below is sent as a chunk of its own, so here one
    // batch is one element.
    client->mutableLimits().watchEvents = 2;
    auto diagnostics = std::make_shared<dorvane::client::StreamDiagnostics>();
    client->setDiagnostics(diagnostics);
    auto response = client->queueWatch();
    auto reader = open();
    std::vector<std::string> sent;
    for (int i = 0; i < 12; ++i) {
        sent.push_back("line" + std::to_string(i));
        response->send(sent.back() + "\n");
    }
    response->end();
    // Two batches in each queue, one in the relay's hands, one in the reader's: the rest stays unread.
    ASSERT_TRUE(runUntil(io, [&] {
        const auto samples = diagnostics->samples();
        auto found = samples.find("watch-deadline");
        // Twelve lines and the end make 13 items to read, of which six are taken: 2 + 2 queued and
        // 1 + 1 in hand. The deadline stage has accepted only two, as the batch the relay holds is
        // not counted until it is handed over.
        return found != samples.end() && found->second.accepted == 2 && response->unread() == 13 - 6;
    }));
    // Checks again after a drain, so that a reader merely passing through this count on its way
    // further is noticed.
    drain(io);
    EXPECT_EQ(response->unread(), 13 - 6);
    consume(std::move(reader));
    ASSERT_TRUE(runUntil(io, [&] { return outcome.done(); }));
    EXPECT_TRUE(outcome.ended);
    EXPECT_FALSE(outcome.failure);
    EXPECT_EQ(outcome.elements, sent);
    // All twelve went through both stages without either queue rising above its limit of two, so
    // waiting, not dropping, made room.
    for (const char* stage : {"watch-source", "watch-deadline"}) {
        const auto sample = diagnostics->samples().at(stage);
        EXPECT_EQ(sample.overflows, 0) << stage;
        EXPECT_EQ(sample.accepted, 12) << stage;
        EXPECT_LE(sample.highWater, 2) << stage;
    }
}

// Every line of one received chunk comes as one batch.
TEST_F(WatchStreamTest, OneChunkIsHandedOverAsOneBatch)
{
    auto response = client->queueWatch();
    consume(open());
    // The first chunk completes three lines and leaves "d" waiting; the second only brings its
    // line feed. Hence batches of 3 and 1, with "d" in the later one.
    response->send("a\nb\nc\nd");
    response->send("\n");
    response->end();
    ASSERT_TRUE(runUntil(io, [&] { return outcome.done(); }));
    EXPECT_EQ(outcome.elements, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(outcome.batches, (std::vector<std::size_t>{3, 1}));
}

TEST_F(WatchStreamTest, DiagnosticsCountEveryStage)
{
    auto diagnostics = std::make_shared<dorvane::client::StreamDiagnostics>();
    client->setDiagnostics(diagnostics);
    auto response = client->queueWatch();
    consume(open());
    response->send("a\nb\nc\n");
    response->end();
    // A stage counts a batch once it is handed over, on its own thread: the consumer may be done first.
    const auto counted = [&] {
        const auto samples = diagnostics->samples();
        for (const char* stage : {"watch-source", "watch-deadline"})
            if (!samples.count(stage) || samples.at(stage).accepted < 3)
                return false;
        return true;
    };
    ASSERT_TRUE(runUntil(io, [&] { return outcome.done() && counted(); }));
    const auto samples = diagnostics->samples();
    for (const char* stage : {"watch-source", "watch-deadline"}) {
        ASSERT_TRUE(samples.count(stage)) << stage;
        // The three lines travel as one batch, yet count as three: the figures are in elements,
        // not batches.
        EXPECT_EQ(samples.at(stage).accepted, 3) << stage;
        EXPECT_GE(samples.at(stage).highWater, 1) << stage;
        EXPECT_EQ(samples.at(stage).overflows, 0) << stage;
    }
}

TEST_F(WatchStreamTest, DroppingTheReaderStopsEveryTask)
{
    auto response = client->queueWatch();
    {
        // The stream opens and arms its deadline although nobody calls next(). One pending wait on
        // the clock shows that the deadline task is running before the reader is dropped at the
        // end of the block.
        auto reader = open({{"timeoutSeconds", "5"}});
        ASSERT_TRUE(runUntil(io, [&] { return response->opened() && clock.pendingCount() == 1; }));
    }
    // Both the body reader and the deadline wait have to go; a leftover wait would keep the
    // pending count at 1.
    ASSERT_TRUE(runUntil(io, [&] { return response->readerCancelled() && clock.pendingCount() == 0; }));
}

TEST_F(WatchStreamTest, SilentWatchFailsThirtySecondsAfterItsTimeout)
{
    client->queueWatch();
    consume(open({{"timeoutSeconds", "0"}}));
    ASSERT_TRUE(runUntil(io, [&] { return clock.pendingCount() == 1; }));
    // "0" is sent as 1 second, and 30 are added. After advancing 30 seconds one is left, so
    // nothing may have happened yet; the next second triggers the failure.
    EXPECT_EQ(clock.pending().front(), std::chrono::seconds(31));
    clock.advance(30s);
    drain(io);
    EXPECT_FALSE(outcome.done());
    clock.advance(1s);
    ASSERT_TRUE(runUntil(io, [&] { return outcome.done(); }));
    EXPECT_EQ(failureText(), "Watch recovery deadline exceeded");
}

TEST_F(WatchStreamTest, CancellingTheConsumerAbandonsTheStream)
{
    auto response = client->queueWatch();
    asio::cancellation_signal stop;
    // The slot is bound to the completion token, which is how co_spawn passes the signal on to the
    // coroutine.
    asio::co_spawn(io, collect(open(), &outcome), asio::bind_cancellation_slot(stop.slot(), asio::detached));
    response->send("first\n");
    // Waits for an element first, so that the cancellation meets a consumer already reading from
    // an open stream.
    ASSERT_TRUE(runUntil(io, [&] { return outcome.elements.size() == 1; }));
    stop.emit(asio::cancellation_type::all);
    ASSERT_TRUE(runUntil(io, [&] { return outcome.done() && response->readerCancelled(); }));
    EXPECT_TRUE(dorvane::async::isCancellationError(outcome.failure));
}

TEST(WatchStreamCancellationTest, CancelsOnceAndCancelsLateTasksAtOnce)
{
    asio::io_context io;
    int sourceCalls = 0;
    WatchStreamCancellation cancellation([&] { ++sourceCalls; });
    int cancelled = 0;
    // With as_tuple the aborted wait returns its error instead of throwing, so the coroutine lives
    // on to count it. The counter is a parameter, kept in the coroutine frame, and not a capture,
    // which would belong to the lambda object. An hour's wait ensures that only cancellation ends
    // it within the test.
    auto sleeper = [](int* cancelled) -> asio::awaitable<void> {
        asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::hours(1));
        auto [error] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
        if (error == asio::error::operation_aborted)
            ++*cancelled;
    };
    cancellation.add(async::DetachedTask::spawn(io.get_executor(), sleeper(&cancelled), "sleeper"));
    cancellation.cancelAll();
    cancellation.cancelAll();
    EXPECT_EQ(sourceCalls, 1);
    // This task is added after cancelAll() and no further cancel follows, so the count reaches 2
    // only if add() itself cancels latecomers.
    cancellation.add(async::DetachedTask::spawn(io.get_executor(), sleeper(&cancelled), "sleeper"));
    ASSERT_TRUE(runUntil(io, [&] { return cancelled == 2; }));
    EXPECT_TRUE(cancellation.terminated());
}

} // namespace

} // namespace dorvane::watch::streamtest
