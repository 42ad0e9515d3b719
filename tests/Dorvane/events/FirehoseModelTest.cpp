// The event stream model: its buffer and publication on their own, and its loop against the test
// API server over HTTPS.
#include "Dorvane/events/FirehoseModel.h"
#include "FirehoseEventFixtures.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/OwnedTasks.h"
#include "tests/Dorvane/TestLoop.h"
#include "tests/Dorvane/client/ClientTestSupport.h"
#include "tests/support/TestApiServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace dorvane::events {
namespace {

using namespace std::chrono_literals;
using State = FirehoseModel::StreamState;
using dorvane::testing::runFor;
using dorvane::testing::runUntil;
using testing::eventFrom;

// Seconds carry over into minutes and hours: at(4499) is 11:14:59. Bigger numbers are therefore
// later times, which the tests use to predict the order of rows.
std::string at(int second)
{
    return kube::formatIso8601(*kube::parseIso8601("2026-12-16T10:00:00Z") + std::chrono::seconds(second));
}

EventWatchLine line(std::string type, FirehoseEventPtr event)
{
    EventWatchLine l;
    l.type = std::move(type);
    l.event = std::move(event);
    return l;
}

// Has only a uid and a time, so its id is "e" and the number, and a higher number is a newer
// event.
FirehoseEventPtr numbered(int i)
{
    return eventFrom(R"({"metadata":{"uid":"e)" + std::to_string(i) + R"("},"lastTimestamp":")" + at(i) + R"("})");
}

// The model's loop runs as a task on `io`, which moves only while a test turns it through runUntil
// or runFor. Between those calls a test can look at the model without it changing underneath.
class FirehoseModelTest : public ::testing::Test {
protected:
    boost::asio::io_context io;
    async::ScopedMainExecutor main{io.get_executor()};
    dorvane::testing::SettleOnExit settle{io};
    kubetest::TestApiServer server;
    std::optional<client::DynamicClient> client;
    // 150 ms is the publication delay. The waits of 300 ms in the tests are two such delays,
    // enough for a second publication to show itself.
    std::shared_ptr<FirehoseModel> model = FirehoseModel::create(nullptr, 150ms);
    std::optional<async::OwnedTasks> tasks;
    int publications = 0;
    // Declared after the model and the counter it uses, so it is destroyed, and disconnected,
    // before them.
    boost::signals2::scoped_connection counting = model->rowsChanged.connect([this] { ++publications; });

    FirehoseModelTest()
    {
        client.emplace(clienttest::tokenConfig(server));
        tasks.emplace(io.get_executor());
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"e2e"}})").as_object());
    }
    // The order matters: the running loops were given the client, so they are cancelled and seen
    // to end before the model is let go and the client shut down.
    ~FirehoseModelTest() override
    {
        tasks->cancelAll();
        EXPECT_TRUE(runUntil(io, [&] { return tasks->runningCount() == 0; }));
        tasks.reset();
        model.reset();
        client->shutdown();
    }

    // Before start the event is found by the list; while a watch is open it arrives as a watch
    // line.
    void seedEvent(int i, const std::string& reason = "Pulled")
    {
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Event","metadata":{"namespace":"e2e","name":"ev)" +
                                       std::to_string(i) + R"("},"type":"Normal","reason":")" + reason +
                                       R"(","involvedObject":{"kind":"Pod","namespace":"e2e","name":"web-0"},
                                       "lastTimestamp":")" + at(i) + R"("})")
                        .as_object());
    }
    // Adds a loop without stopping one that already runs, which the test of two loops relies on.
    // `retry` is the wait before reconnecting.
    void start(std::chrono::milliseconds retry = 300ms) { tasks->spawn(model->run(*client, retry), "firehose"); }
    // Compares the whole state with its text, so a wrong message fails as a wrong state does.
    bool reaches(const State& state, std::chrono::seconds bound = 20s)
    {
        return runUntil(io, [&] { return model->state() == state; }, bound);
    }
    // Lists and watches share one path; only the "watch" parameter tells them apart.
    std::vector<kubetest::RecordedRequest> eventRequests(bool watches)
    {
        std::vector<kubetest::RecordedRequest> out;
        for (auto& r : server.requests())
            if (r.path == "/api/v1/events" && r.query.contains("watch") == watches)
                out.push_back(r);
        return out;
    }
};

TEST_F(FirehoseModelTest, ListsInPagesKeepsTheNewestAndWatchesFromTheFirstPagesVersion)
{
    // 4500 events at 500 a page make 9 lists. The newest 2000 are kept, so the rows run from
    // ev4499 down to ev2500.
    for (int i = 0; i < 4500; ++i)
        seedEvent(i);
    // Read after the last seed and before the loop starts, so it is the version the first page
    // reports.
    const auto version = std::to_string(server.resourceVersion());
    start();
    ASSERT_TRUE(reaches(State::live()));
    ASSERT_EQ(model->rows().size(), 2000u);
    EXPECT_EQ(model->rows().front()->metadata.name, "ev4499");
    EXPECT_EQ(model->rows().back()->metadata.name, "ev2500");
    const auto lists = eventRequests(false);
    ASSERT_EQ(lists.size(), 9u);
    EXPECT_FALSE(lists[0].query.contains("continue"));
    for (const auto& list : lists)
        EXPECT_EQ(list.query.at("limit"), "500");
    EXPECT_TRUE(std::all_of(lists.begin() + 1, lists.end(), [](auto& r) { return r.query.contains("continue"); }));
    // The state can turn live before the server has recorded the watch request, hence the wait.
    ASSERT_TRUE(runUntil(io, [&] { return eventRequests(true).size() == 1; }));
    const auto watch = eventRequests(true).front();
    EXPECT_EQ(watch.query.at("resourceVersion"), version);
    EXPECT_EQ(watch.query.at("allowWatchBookmarks"), "true");
    EXPECT_EQ(watch.query.at("timeoutSeconds"), "540");

    // Live: a new event is published with the rest.
    ASSERT_TRUE(runUntil(io, [&] { return server.openWatches() == 1; }));
    seedEvent(5000, "Started");
    // One row over 2000 may stand: the list was cut to 2000, but a single live event does not
    // cause a new cut.
    ASSERT_TRUE(runUntil(io, [&] { return model->rows().size() == 2001u; }));
    EXPECT_EQ(model->rows().front()->reason, "Started");
}

TEST_F(FirehoseModelTest, ChangesCloseTogetherArePublishedOnceAndPausingFreezesTheRows)
{
    seedEvent(1);
    start();
    ASSERT_TRUE(reaches(State::live()));
    ASSERT_TRUE(runUntil(io, [&] { return server.openWatches() == 1; }));
    // Read once the watch is open, so the publication of the list is not counted.
    const int before = publications;
    for (int i = 2; i <= 4; ++i)
        seedEvent(i);
    ASSERT_TRUE(runUntil(io, [&] { return model->rows().size() == 4u; }));
    runFor(io, 300ms);
    EXPECT_EQ(publications, before + 1);

    model->setPaused(true);
    for (int i = 5; i <= 7; ++i)
        seedEvent(i);
    // Pausing stops the rows, not the buffer: it grows to 7 while the rows stay at 4.
    ASSERT_TRUE(runUntil(io, [&] { return model->bufferedCount() == 7u; }));
    runFor(io, 300ms);
    EXPECT_EQ(model->rows().size(), 4u) << "frozen while paused";
    EXPECT_EQ(model->pendingWhilePaused(), 3);
    ASSERT_TRUE(model->event("e2e/ev7") || model->event(model->rows().front()->id()));
    model->setPaused(false);
    // Checked without turning `io` in between, so the publication has to happen inside setPaused.
    EXPECT_EQ(model->rows().size(), 7u) << "resuming publishes at once";
    EXPECT_EQ(model->pendingWhilePaused(), 0);
}

// Watch lines that come one read at a time reach the model joined, about once per publication
// delay rather than once per read, and none is lost.
TEST_F(FirehoseModelTest, AStreamOfSmallReadsIsTakenAboutOncePerPublicationDelay)
{
    seedEvent(1);
    start();
    ASSERT_TRUE(reaches(State::live()));
    ASSERT_TRUE(runUntil(io, [&] { return server.openWatches() == 1; }));
    int handOvers = 0;
    boost::signals2::scoped_connection counted = model->bufferChanged.connect([&] { ++handOvers; });
    const auto began = std::chrono::steady_clock::now();
    for (int i = 2; i <= 41; ++i) {
        seedEvent(i);
        // The pause lets each event travel as a read of its own instead of joining the next one.
        runFor(io, 15ms);
    }
    ASSERT_TRUE(runUntil(io, [&] { return model->rows().size() == 41u; }));
    // Whole delays, rounded down; the 2 added below allow for the partial ones at both ends. If
    // the run took 700 ms this gives 4, so at most 6 hand-overs, against 40 reads.
    const auto delays = (std::chrono::steady_clock::now() - began) / 150ms;
    EXPECT_LE(handOvers, delays + 2) << "40 reads over " << delays << " publication delays";
    // Events 2 to 41. The first came with the list and is not a watch line.
    EXPECT_EQ(model->linesTaken(), 40u);
}

TEST_F(FirehoseModelTest, AnExpiredWatchReconnectsKeepingTheRowsUntilTheRelist)
{
    seedEvent(1);
    seedEvent(2);
    // With no history kept, a watch from an older version cannot be served once something has
    // changed.
    server.setWatchHistoryWindow(0);
    kubetest::Fault held;
    held.scope = kubetest::FaultScope::watch;
    // Only the first watch is held back; the one after the relist goes through.
    held.times = 1;
    held.delayBeforeHead = 400ms;
    server.setFault("/api/v1/events", held);
    // The retry is long enough for the rows to be looked at while the model still waits to
    // reconnect.
    start(600ms);
    ASSERT_TRUE(reaches(State::live()));
    // While the watch request waits, the history it would start from is compacted away.
    seedEvent(3);
    ASSERT_TRUE(reaches(State::reconnecting("HTTP 410: Event watch requires resynchronization")));
    EXPECT_EQ(model->rows().size(), 2u) << "the rows stay through the wait";
    ASSERT_TRUE(reaches(State::live()));
    ASSERT_TRUE(runUntil(io, [&] { return model->rows().size() == 3u; }));
    // The second list shows that the model lists afresh after the 410 instead of watching from the
    // old version.
    EXPECT_EQ(eventRequests(false).size(), 2u);
}

TEST_F(FirehoseModelTest, ADenialEndsTheLoopWithTheServersMessage)
{
    struct Case {
        std::string body;
        std::string shown;
    };
    // The server's message is shown where the body has one. Plain text and a Status without a
    // message both fall back to the HTTP status.
    const std::vector<Case> cases = {
        {R"({"kind":"Status","apiVersion":"v1","status":"Failure","message":"events is forbidden: User \"x\" cannot list resource \"events\"","reason":"Forbidden","code":403})",
         "events is forbidden: User \"x\" cannot list resource \"events\""},
        {"forbidden", "HTTP 403"},
        {R"({"kind":"Status","code":403})", "HTTP 403"},
    };
    // The same model serves all the cases, so each loop has to end before the next one starts.
    for (const auto& c : cases) {
        server.setFault("/api/v1/events", kubetest::Fault::withStatus(403, c.body));
        start();
        EXPECT_TRUE(reaches(State::denied(c.shown))) << c.body;
        EXPECT_TRUE(runUntil(io, [&] { return tasks->runningCount() == 0; })) << "no retry after a denial";
        server.clearFaults();
    }
    // Text before the JSON is skipped, but text after it makes the body unreadable, and the
    // fallback is used.
    EXPECT_EQ(deniedText("HTTP 403 {\"message\":\"m\"}"), "m");
    EXPECT_EQ(deniedText("{\"message\":\"m\"} trailing"), "HTTP 403");
}

TEST_F(FirehoseModelTest, OneMalformedEventIsSkippedAndAListWithoutVersionIsRetried)
{
    // A successful answer without metadata. The failure is not an HTTP one, so the state below
    // shows status 0.
    kubetest::Fault noVersion = kubetest::Fault::withStatus(200, R"({"kind":"EventList","items":[]})");
    noVersion.scope = kubetest::FaultScope::list;
    noVersion.times = 1;
    server.setFault("/api/v1/events", noVersion);
    start(200ms);
    ASSERT_TRUE(reaches(State::reconnecting("HTTP 0: Event list omitted resourceVersion")));
    server.clearFaults();

    // Put in place during the 200 ms before the retry, so that the second list meets it. The
    // version is the server's current one, which lets the watch start from it. The "bad" item has
    // its count as a string, and only that item is dropped.
    kubetest::Fault malformed = kubetest::Fault::withStatus(
        200, R"({"kind":"EventList","metadata":{"resourceVersion":")" + std::to_string(server.resourceVersion()) +
                 R"("},"items":[{"metadata":{"uid":"good"}},{"metadata":{"uid":"bad"},"count":"3"}]})");
    malformed.scope = kubetest::FaultScope::list;
    malformed.times = 1;
    server.setFault("/api/v1/events", malformed);
    ASSERT_TRUE(reaches(State::live()));
    ASSERT_EQ(model->rows().size(), 1u);
    EXPECT_EQ(model->rows().front()->id(), "good");
    EXPECT_EQ(model->skippedEvents(), 1u);
}

TEST_F(FirehoseModelTest, ANewerLoopRetiresTheOlderOnesLateList)
{
    kubetest::Fault slow;
    slow.scope = kubetest::FaultScope::list;
    slow.times = 1;
    // Long enough for the second loop to list and go live while the first still waits for its
    // answer.
    slow.delayBeforeHead = 500ms;
    server.setFault("/api/v1/events", slow);
    seedEvent(1);
    start();
    // The first loop's request has to be in before the second starts; the fault applies once, and
    // it must hit the older loop.
    ASSERT_TRUE(runUntil(io, [&] { return eventRequests(false).size() == 1; }));
    start();
    ASSERT_TRUE(reaches(State::live()));
    EXPECT_EQ(model->runGeneration(), 2u);
    ASSERT_TRUE(runUntil(io, [&] { return tasks->runningCount() == 1; })) << "the first loop ends once its list lands";
    const int before = publications;
    runFor(io, 200ms);
    // The count was read after the older loop ended, and the extra time would reveal a publication
    // still under way.
    EXPECT_EQ(publications, before) << "its late list published nothing";
}

TEST_F(FirehoseModelTest, TheBufferIsCutToTheNewestAndWatchLinesCountWhilePaused)
{
    // Lines are applied directly, without a server. 2101 events cut to 2000 lose the oldest 101,
    // e0 to e100, so e101 is the first one kept.
    for (int i = 0; i < 2101; ++i)
        model->apply(line("ADDED", numbered(i)));
    EXPECT_EQ(model->bufferedCount(), 2000u);
    EXPECT_FALSE(model->event("e100"));
    EXPECT_TRUE(model->event("e101"));
    EXPECT_TRUE(model->publishArmed());
    // Called directly instead of waiting out the delay that apply has armed.
    model->publish();
    EXPECT_EQ(model->rows().size(), 2000u);
    EXPECT_EQ(model->rows().front()->id(), "e2100");

    model->setPaused(true);
    model->apply(line("DELETED", numbered(99999)));
    model->apply(line("BOOKMARK", nullptr));
    model->apply(line("MODIFIED", eventFrom(R"({"metadata":{"uid":"e2100"},"reason":"Changed","lastTimestamp":")" +
                                            at(2100) + R"("})")));
    EXPECT_EQ(model->pendingWhilePaused(), 2) << "a deletion of an unknown key counts, a bookmark does not";
    EXPECT_EQ(model->event("e2100")->reason, "Changed") << "the selection follows the buffer while paused";
    // The published row is still the earlier event, without a reason; only the buffer has the new
    // one.
    EXPECT_FALSE(model->rows().front()->reason);

    // Equal times stand in order of their keys.
    const auto b = eventFrom(R"({"metadata":{"uid":"b"},"lastTimestamp":")" + at(9000) + R"("})");
    const auto a = eventFrom(R"({"metadata":{"uid":"a"},"lastTimestamp":")" + at(9000) + R"("})");
    // "b" goes in first, so "a" standing before it below must come from the key and not from the
    // order of arrival.
    model->apply(line("ADDED", b));
    model->apply(line("ADDED", a));
    model->setPaused(false);
    EXPECT_EQ(model->rows()[0]->id(), "a");
    EXPECT_EQ(model->rows()[1]->id(), "b");
}

// A batch is filed off the main thread while that thread still reads the rows it took before.
TEST(FirehoseBufferTest, ABatchStopsAtAnErrorLineAndLeavesEarlierRowsAsTheyWere)
{
    FirehoseBuffer buffer;
    // The rows handed out here are kept to show, at the end, that a later batch does not alter
    // them.
    const auto listed = buffer.replace({numbered(1), numbered(2)});
    EventWatchLine error;
    error.type = "ERROR";
    error.statusCode = 410;
    EventWatchLine skipped;
    skipped.type = "ADDED";
    skipped.skipError = "bad instant";
    // Traced: e3 is added, the unreadable line is skipped, e1 is deleted, and the error stops the
    // batch. That makes 2 lines taken and 1 skipped, leaves e3 and e2, and never reaches e4.
    const auto taken = buffer.take({line("ADDED", numbered(3)), skipped, line("DELETED", numbered(1)), error,
                                    line("ADDED", numbered(4))});
    EXPECT_EQ(taken.lines, 2);
    EXPECT_EQ(taken.skipped, 1u);
    EXPECT_EQ(taken.firstSkipError, "bad instant");
    EXPECT_EQ(taken.errorStatus, 410u);
    ASSERT_TRUE(taken.rows);
    ASSERT_EQ(taken.rows->rows.size(), 2u);
    EXPECT_EQ(taken.rows->rows[0]->id(), "e3");
    EXPECT_EQ(taken.rows->rows[1]->id(), "e2");
    EXPECT_TRUE(taken.rows->find("e3"));
    EXPECT_FALSE(taken.rows->find("e1"));
    EXPECT_FALSE(taken.rows->find("e4")) << "nothing after the error line";

    ASSERT_EQ(listed->rows.size(), 2u) << "rows taken before stay as they were";
    EXPECT_EQ(listed->rows[0]->id(), "e2");
    EXPECT_TRUE(listed->find("e1"));

    // Null rows tell the caller that there is nothing to publish.
    EXPECT_FALSE(buffer.take({line("BOOKMARK", nullptr)}).rows) << "no change, no new rows";
}

TEST(FirehoseStreamTaskTest, EveryClientHasItsOwnSerial)
{
    kubetest::TestApiServer server;
    client::DynamicClient first(clienttest::tokenConfig(server));
    client::DynamicClient copy = first;
    client::DynamicClient second(clienttest::tokenConfig(server));
    // A copy keeps the serial of its original, while a client made anew gets a higher one, even
    // with the same configuration.
    EXPECT_EQ(first.serial(), copy.serial());
    EXPECT_LT(first.serial(), second.serial());
    boost::asio::io_context io;
    async::ScopedMainExecutor main{io.get_executor()};
    // With null passed at creation, a dash takes the second place in the id.
    EXPECT_EQ(FirehoseModel::create(nullptr, 150ms)->streamTaskID(), "firehose|-");
}

} // namespace
} // namespace dorvane::events
