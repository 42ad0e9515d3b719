/*
 * Drives a ResourceWatcher through its cycle of list, watch and pause with a scripted client and a
 * clock moved by hand, and checks the states, requests and delays that follow from each answer. A
 * test queues answers, starts the watcher and runs the io_context until a condition holds. A list
 * call without a queued answer stays waiting, which lets a test look at the watcher in between or
 * answer later. Pauses end when the test advances the clock, so an answer meant for the next
 * attempt is generally queued before that.
 */
#include "Dorvane/watch/ResourceWatcher.h"

#include "Dorvane/client/DynamicClientError.h"
#include "Platform/async/EventLoopGroup.h"
#include "Platform/async/MainExecutor.h"
#include "WatchTableBuilders.h"
#include "WatchTestSupport.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include <gtest/gtest.h>

#include <algorithm>

using namespace dorvane::watch;
using namespace dorvane::watch::testing;
namespace async = dorvane::async;
using State = ResourceWatcher::State;
using dorvane::client::DynamicClientError;
using dorvane::client::ResourceKind;
using dorvane::client::TransportFailure;

namespace {

// The 404 test expects a message that begins with this kind's "Widget".
ResourceKind widgets()
{
    return {"example.com", "v1", "widgets", "Widget", "widget", true, {"list", "watch"}, {}, {}};
}

class ResourceWatcherLoopTest : public ::testing::Test {
protected:
    ResourceWatcherLoopTest() : main(io.get_executor())
    {
        // The watcher and its streams share the manual clock, so backoff pauses, publication
        // windows and watch deadlines all wait for the test to advance it.
        environment.clock = clock.clock();
        environment.stream.clock = clock.clock();
        // Stream work runs on the shared event loop group, not on this fixture's io_context. Tests
        // therefore wait for a condition instead of counting on one run of the io_context to
        // deliver an event.
        environment.stream.makeStrand = [] {
            return boost::asio::any_io_executor(
                boost::asio::make_strand(dorvane::async::EventLoopGroup::shared().context()));
        };
        watcher = ResourceWatcher::create(environment);
    }
    // Stopping first and then draining lets the handlers of the ended loop run while the members
    // they may use still exist.
    ~ResourceWatcherLoopTest() override
    {
        watcher->stop();
        drain(io);
    }

    // Hands over whatever client the fixture holds at this moment, so a test that replaces the
    // client or the watcher has to do so before calling it.
    void start(ResourceKind kind = pods(), std::optional<std::string> ns = "shop",
               std::optional<std::string> labels = std::nullopt, std::optional<std::string> fields = std::nullopt)
    {
        watcher->start(client, kind, ns, labels, fields);
    }

    bool waitFor(const std::function<bool()>& done) { return runUntil(io, done); }
    // Compares the case alone; a state's message has to be checked separately.
    bool waitForState(State::Case c)
    {
        return waitFor([&] { return watcher->state().kind() == c; });
    }
    // The pause the loop sleeps in (the publication window and the long deadlines of open watches
    // left out).
    std::optional<async::Clock::Duration> pause()
    {
        // The longest backoff expected here is 30.25 s, well below the 100 s limit, while a watch
        // asks the server for at least 300 s. A pause exactly as long as publishDelay would be
        // overlooked.
        for (auto d : clock.pendingBelow(std::chrono::seconds(100)))
            if (d != ResourceWatcher::publishDelay)
                return d;
        // An empty result means the loop is not sleeping, which tests use to show that a retry
        // came at once.
        return std::nullopt;
    }
    bool waitForPause()
    {
        return waitFor([&] { return pause().has_value(); });
    }
    std::size_t watchCalls() const { return client->watchCalls().size(); }
    std::size_t listCalls() const { return client->listCalls().size(); }

    // Must stay declared before main, whose constructor takes this context's executor. Members are
    // destroyed in reverse order, so the watcher and the client go before the context does.
    boost::asio::io_context io;
    dorvane::async::ScopedMainExecutor main;
    ManualClock clock;
    ResourceWatcher::Environment environment;
    std::shared_ptr<ScriptedClient> client = std::make_shared<ScriptedClient>();
    std::shared_ptr<ResourceWatcher> watcher;
};

TEST_F(ResourceWatcherLoopTest, PagesAreJoinedIntoOneSnapshot)
{
    // The first page has neither a version nor columns, so both must come from a later one. Its
    // second row has no name and is left out of the snapshot: only a, b and c remain.
    client->queueTable(makeTable(std::nullopt, {pod("shop", "b"), makeRow({"u", "shop", std::nullopt, {}})},
                                 std::nullopt, "page-2"));
    auto second = makeTable("41", {pod("shop", "a"), pod("shop", "b", {"b", "newer"})}, nameColumns(), "page-3");
    client->queueTable(second);
    // This page's version 99 and empty column list must not replace the 41 and the columns taken
    // from the second page. The empty continue token ends the paging.
    client->queueTable(makeTable("99", {pod("shop", "c")}, std::vector<TableColumnDefinition>{}, ""));
    int publications = 0;
    watcher->rowsChanged.connect([&] { ++publications; });
    // An empty field selector counts as none: the exact query comparison below and the check on
    // the watch both fail if it is sent.
    start(pods(), "shop", "app=web", "");
    ASSERT_TRUE(waitForState(State::Case::watching));
    EXPECT_EQ(publications, 2); // start's emptying, then one listing
    ASSERT_EQ(watcher->rows().size(), 3u);
    // The rows are in the order a, b, c, so index 1 is b. It came on two pages, and the later
    // page's cells win.
    EXPECT_EQ(*watcher->rows()[1]->cells[1].string(), "newer");
    EXPECT_EQ(watcher->columns(), nameColumns());
    EXPECT_EQ(watcher->resourceVersion(), "41");

    const auto calls = client->listCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].path, "/api/v1/namespaces/shop/pods");
    EXPECT_EQ(calls[0].accept, "application/json;as=Table;v=v1;g=meta.k8s.io");
    EXPECT_EQ(calls[0].query, (Query{{"includeObject", "Metadata"}, {"limit", "500"}, {"labelSelector", "app=web"}}));
    EXPECT_EQ(calls[1].query.at("continue"), "page-2");
    EXPECT_EQ(calls[2].query.at("continue"), "page-3");

    ASSERT_TRUE(waitFor([&] { return watchCalls() == 1; }));
    const auto watch = client->watchCalls()[0];
    EXPECT_EQ(watch.query.at("resourceVersion"), "41");
    EXPECT_EQ(watch.query.at("allowWatchBookmarks"), "true");
    EXPECT_EQ(watch.query.at("includeObject"), "Metadata");
    EXPECT_EQ(watch.query.at("labelSelector"), "app=web");
    EXPECT_FALSE(watch.query.count("fieldSelector"));
    // The timeout may vary between watches, so the test holds it to a range of 300 to 540 seconds.
    const int timeout = std::stoi(watch.query.at("timeoutSeconds"));
    EXPECT_GE(timeout, 300);
    EXPECT_LE(timeout, 540);
}

TEST_F(ResourceWatcherLoopTest, ClusterScopedKindIgnoresTheNamespace)
{
    client->queueTable(makeTable("1", {}));
    start(nodes(), "shop");
    // Checked before the io_context runs: start itself drops the namespace, not the loop later on.
    EXPECT_EQ(watcher->namespaceName(), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return listCalls() == 1; }));
    EXPECT_EQ(client->listCalls()[0].path, "/api/v1/nodes");
}

TEST_F(ResourceWatcherLoopTest, AScopeThatIsNotOnePathSegmentFailsWithoutARequest)
{
    for (const std::string name : {"..", "shop/../kube-system", ""}) {
        start(pods(), name);
        // The failure is already set when start returns, since nothing has run the io_context yet.
        // The name appears unescaped in the message, so the empty one gives "/namespaces//pods".
        EXPECT_EQ(watcher->state(), State::failed("Could not build request URL for /api/v1/namespaces/" + name + "/pods"));
        EXPECT_FALSE(watcher->hasRunTask()) << name;
    }
    drain(io);
    EXPECT_EQ(listCalls(), 0u);
}

TEST_F(ResourceWatcherLoopTest, ListWithoutResourceVersionBacksOffAndKeepsTheStore)
{
    client->queueTable(makeTable(std::nullopt, {pod("shop", "a")}));
    // An empty version is treated like an absent one. Had it reset the count, the second pause
    // would again lie between 0.5 and 0.75 s instead of 1 and 1.25 s.
    client->queueTable(makeTable("", {pod("shop", "a")}));
    start();
    ASSERT_TRUE(waitForPause());
    EXPECT_EQ(watcher->state(), State::reconnecting("HTTP 0: Table list omitted resourceVersion"));
    // The refused table held a pod, yet none of it reaches the rows.
    EXPECT_TRUE(watcher->rows().empty());
    EXPECT_GE(*pause(), std::chrono::milliseconds(500));
    EXPECT_LE(*pause(), std::chrono::milliseconds(750));
    clock.advance(*pause());
    ASSERT_TRUE(waitFor([&] { return listCalls() == 2 && pause().has_value(); }));
    EXPECT_GE(*pause(), std::chrono::seconds(1));
    EXPECT_LE(*pause(), std::chrono::milliseconds(1250));
}

TEST_F(ResourceWatcherLoopTest, RefusedListBacksOffUpToThirtySeconds)
{
    start();
    // The base delay doubles from 0.5 s; after 16 the next would be 32, which is capped at 30. Up
    // to 0.25 s is added on top, even at the cap, so the last pauses may reach 30.25 s.
    const std::vector<double> expected = {0.5, 1, 2, 4, 8, 16, 30, 30};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Answers the list call that is already waiting, the first one from start and later ones
        // from the turn before.
        client->queueListFailure(std::make_exception_ptr(DynamicClientError::httpStatus(403, "forbidden")));
        ASSERT_TRUE(waitForPause()) << i;
        EXPECT_EQ(watcher->state(), State::reconnecting("HTTP 403: forbidden"));
        const double seconds = std::chrono::duration<double>(*pause()).count();
        EXPECT_GE(seconds, expected[i]) << i;
        EXPECT_LE(seconds, expected[i] + 0.25) << i;
        clock.advance(*pause());
        // Waiting for the next call to be outstanding makes sure that the old pause is over, so
        // the next turn measures a new one.
        ASSERT_TRUE(waitFor([&] { return client->waitingListCalls() == 1; })) << i;
    }
    EXPECT_EQ(watchCalls(), 0u);
}

// A watch refused again and again (list allowed, watch refused) backs off like a failing list:
// the count restarts only after a watch that delivered something or stayed open.
TEST_F(ResourceWatcherLoopTest, RepeatedlyRefusedWatchBacksOff)
{
    client->queueTable(makeTable("5", {pod("shop", "a")}));
    client->queueWatchFailure(std::make_exception_ptr(DynamicClientError::httpStatus(500, "proxy")));
    start();
    const std::vector<double> expected = {0.5, 1, 2, 4, 8, 16, 30, 30};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(waitForPause()) << i;
        EXPECT_EQ(watcher->state(), State::reconnecting("HTTP 500: proxy"));
        const double seconds = std::chrono::duration<double>(*pause()).count();
        EXPECT_GE(seconds, expected[i]) << i;
        EXPECT_LE(seconds, expected[i] + 0.25) << i;
        // Queued before the clock moves, so that the watch opened after the pause finds its
        // refusal ready.
        client->queueWatchFailure(std::make_exception_ptr(DynamicClientError::httpStatus(500, "proxy")));
        clock.advance(*pause());
        // The first watch was made before the loop and each turn adds one, so turn 0 waits for 2
        // calls.
        ASSERT_TRUE(waitFor([&] { return watchCalls() == i + 2; })) << i;
    }
    EXPECT_EQ(listCalls(), 1u); // always re-watched from the same version
    for (const auto& call : client->watchCalls())
        EXPECT_EQ(call.query.at("resourceVersion"), "5");
}

// A proxy that ends every watch at once, cleanly and before any event: not a server timeout.
TEST_F(ResourceWatcherLoopTest, WatchEndedAtOnceWithoutEventsBacksOff)
{
    client->queueTable(makeTable("5", {}));
    auto response = client->queueWatch();
    start();
    const std::vector<double> expected = {0.5, 1, 2, 4, 8, 16, 30};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(waitFor([&] { return response->opened(); })) << i;
        // Ended before any line was sent, which makes a clean end count towards the backoff.
        response->end();
        ASSERT_TRUE(waitForPause()) << i;
        const double seconds = std::chrono::duration<double>(*pause()).count();
        EXPECT_GE(seconds, expected[i]) << i;
        EXPECT_LE(seconds, expected[i] + 0.25) << i;
        // The next response takes over before the pause ends, so the following turn waits on the
        // new stream and not on the one already opened.
        response = client->queueWatch();
        clock.advance(*pause());
    }
    EXPECT_EQ(listCalls(), 1u);
}

TEST_F(ResourceWatcherLoopTest, WatchThatDeliveredAnEventResetsTheBackoff)
{
    client->queueTable(makeTable("5", {}));
    auto response = client->queueWatch();
    start();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(waitFor([&] { return response->opened(); }));
        response->send(watchLine("ADDED", "shop", "w" + std::to_string(i), std::to_string(10 + i)));
        // The event must have been taken in before the connection fails, or the failure would not
        // follow a watch that delivered something.
        ASSERT_TRUE(waitFor([&] { return watcher->resourceVersion() == std::to_string(10 + i); }));
        response->fail(std::make_exception_ptr(std::runtime_error("connection reset by peer")));
        ASSERT_TRUE(waitForPause());
        EXPECT_EQ(watcher->state(), State::reconnecting("connection reset by peer"));
        // A second failure in a row would wait at least 1 s, so staying within 750 ms on each turn
        // shows that the count restarted.
        EXPECT_LE(*pause(), std::chrono::milliseconds(750)) << i;
        response = client->queueWatch();
        clock.advance(*pause());
    }
    ASSERT_TRUE(waitFor([&] { return watchCalls() == 4; }));
    // The three events carried versions 10, 11 and 12, and the fourth watch resumes from the last
    // of them without a new list.
    EXPECT_EQ(client->watchCalls().back().query.at("resourceVersion"), "12");
    EXPECT_EQ(listCalls(), 1u);
}

TEST_F(ResourceWatcherLoopTest, WatchOpenLongEnoughCountsAsHealthy)
{
    client->queueTable(makeTable("5", {}));
    client->queueWatchFailure(std::make_exception_ptr(DynamicClientError::httpStatus(500, "once")));
    start();
    ASSERT_TRUE(waitForPause());
    auto response = client->queueWatch();
    clock.advance(*pause());
    ASSERT_TRUE(waitFor([&] { return response->opened(); }));
    // The watch delivers nothing, so its time open is all that can restart the count. Without
    // that, the pause after this second failure would be at least 1 s.
    clock.advance(ResourceWatcher::healthyWatchDuration);
    response->fail(std::make_exception_ptr(std::runtime_error("cut")));
    ASSERT_TRUE(waitForPause());
    EXPECT_LE(*pause(), std::chrono::milliseconds(750));
}

TEST_F(ResourceWatcherLoopTest, NormallyEndedWatchReopensAtOnceFromTheLastVersion)
{
    client->queueTable(makeTable("5", {}));
    int stateChanges = 0;
    auto response = client->queueWatch();
    start();
    ASSERT_TRUE(waitForState(State::Case::watching));
    // Connected after the state is watching, so the changes on the way there are not counted and
    // the reopening must cause none.
    watcher->stateChanged.connect([&] { ++stateChanges; });
    ASSERT_TRUE(waitFor([&] { return response->opened(); }));
    // A bookmark moves the version on without touching rows. It also counts as something
    // delivered; a watch that ends cleanly with nothing sent is followed by a pause.
    response->send(bookmarkLine("17"));
    response->end();
    ASSERT_TRUE(waitFor([&] { return watchCalls() == 2; }));
    EXPECT_EQ(client->watchCalls()[1].query.at("resourceVersion"), "17");
    EXPECT_FALSE(pause().has_value());
    EXPECT_EQ(stateChanges, 0);
    EXPECT_EQ(listCalls(), 1u);
}

TEST_F(ResourceWatcherLoopTest, ExpiredVersionRelistsAtOnce)
{
    struct Case {
        const char* what;
        bool asEvent;
    };
    for (const auto& c : {Case{"410 at open", false}, Case{"410 error event", true}}) {
        // A new client and watcher for each case keep call counts and versions from carrying over.
        client = std::make_shared<ScriptedClient>();
        watcher = ResourceWatcher::create(environment);
        client->queueTable(makeTable("5", {pod("shop", "a")}));
        if (c.asEvent) {
            client->queueWatch()->send(errorLine(410, "too old resource version: 5 (8)"));
        } else {
            client->queueWatchFailure(
                std::make_exception_ptr(DynamicClientError::httpStatus(410, "too old resource version: 5 (8)")));
        }
        start();
        // No second list answer is queued yet, so the relist stays waiting and the reconnecting
        // state can be examined before it gives way to watching.
        ASSERT_TRUE(waitFor([&] { return watcher->state().kind() == State::Case::reconnecting; })) << c.what;
        EXPECT_EQ(watcher->state().message(), "too old resource version: 5 (8)") << c.what;
        // The expired version is forgotten, so it cannot be used to open another watch.
        EXPECT_EQ(watcher->resourceVersion(), std::nullopt) << c.what;
        client->queueTable(makeTable("9", {pod("shop", "a")}));
        ASSERT_TRUE(waitForState(State::Case::watching)) << c.what;
        EXPECT_EQ(listCalls(), 2u) << c.what;
        EXPECT_FALSE(pause().has_value()) << c.what;
        watcher->stop();
    }
}

TEST_F(ResourceWatcherLoopTest, NotFoundEndsTheLoopAsGone)
{
    const std::string gone = "Widget is no longer served by the API server — the CRD was probably deleted.";
    enum class Where { list, watchOpen, errorEvent };
    for (auto where : {Where::list, Where::watchOpen, Where::errorEvent}) {
        client = std::make_shared<ScriptedClient>();
        watcher = ResourceWatcher::create(environment);
        if (where == Where::list) {
            client->queueListFailure(std::make_exception_ptr(DynamicClientError::httpStatus(404, "not found")));
        } else {
            client->queueTable(makeTable("5", {pod("shop", "a")}));
            if (where == Where::watchOpen)
                client->queueWatchFailure(std::make_exception_ptr(DynamicClientError::httpStatus(404, "gone")));
            else
                client->queueWatch()->send(errorLine(404, "the server could not find the requested resource"));
        }
        start(widgets());
        ASSERT_TRUE(waitForState(State::Case::gone));
        EXPECT_EQ(watcher->state().message(), gone);
        // Lets the loop finish after it has set the state, so isRunning can be checked.
        drain(io);
        EXPECT_FALSE(watcher->isRunning());
        // Going away does not empty the rows: the pod listed before the watch failed stays, while
        // a 404 on the list itself leaves none.
        EXPECT_EQ(watcher->rows().size(), where == Where::list ? 0u : 1u);
        EXPECT_LE(watchCalls(), 1u);
        EXPECT_FALSE(pause().has_value());
    }
}

TEST_F(ResourceWatcherLoopTest, ContinuityLossDropsUnpublishedChangesAndRelistsAfterAPause)
{
    client->queueTable(makeTable("5", {pod("shop", "a")}));
    auto response = client->queueWatch();
    start();
    ASSERT_TRUE(waitFor([&] { return response->opened(); }));
    response->send(watchLine("ADDED", "shop", "b", "6"));
    // row() reads the store, where an event shows before it is published; rows() would not have b
    // yet.
    ASSERT_TRUE(waitFor([&] { return watcher->row("uid-shop-b") != nullptr; }));
    // Half a JSON object followed by the end of the stream: an event may have been lost, so
    // resuming from version 6 is not enough and a new list is needed.
    response->send("{\"type\":\"ADDED\"");
    response->end();
    ASSERT_TRUE(waitForPause());
    EXPECT_EQ(watcher->state(), State::reconnecting("Watch ended with an incomplete event; continuity was lost."));
    EXPECT_EQ(watcher->row("uid-shop-b"), nullptr); // never published, so dropped
    EXPECT_FALSE(watcher->hasPendingPublication());
    // This pause is exactly 500 ms, without the random addition that the backoff pauses have.
    EXPECT_EQ(*pause(), std::chrono::milliseconds(500));
    EXPECT_EQ(listCalls(), 1u);
    client->queueTable(makeTable("8", {pod("shop", "a"), pod("shop", "b")}));
    clock.advance(*pause());
    ASSERT_TRUE(waitForState(State::Case::watching));
    EXPECT_EQ(watcher->rows().size(), 2u);
    // Changes are told against what was last published. Since b was dropped unpublished, the new
    // listing reports it as added.
    EXPECT_EQ(watcher->changes().kinds.at("uid-shop-b"), ResourceWatcher::RowChangeKind::added);
}

TEST_F(ResourceWatcherLoopTest, EventsThatComeWithinTheCoalescingWindowAreTakenAtItsEndAndPublishedOnce)
{
    client->queueTable(makeTable("5", {pod("shop", "a")}));
    auto response = client->queueWatch();
    start();
    ASSERT_TRUE(waitFor([&] { return response->opened(); }));
    int publications = 0;
    watcher->rowsChanged.connect([&] { ++publications; });

    // A bookmark alone opens no window.
    response->send(bookmarkLine("6"));
    ASSERT_TRUE(waitFor([&] { return watcher->resourceVersion() == "6"; }));
    EXPECT_FALSE(watcher->hasPendingPublication());

    // The first event is applied as it comes; those after it wait until the window ends.
    response->send(watchLine("ADDED", "shop", "b", "7"));
    ASSERT_TRUE(waitFor([&] { return watcher->row("uid-shop-b") != nullptr; }));
    EXPECT_TRUE(watcher->hasPendingPublication());
    response->send(watchLine("ADDED", "shop", "c", "8"));
    response->send(watchLine("DELETED", "shop", "a", "9"));
    // The clock has not moved, so the window is still open: c must not be in the store yet and a
    // must still be there.
    drain(io);
    EXPECT_EQ(watcher->row("uid-shop-c"), nullptr);
    EXPECT_NE(watcher->row("uid-shop-a"), nullptr);
    EXPECT_EQ(publications, 0);

    // Each window ends in one publication (the later events may still be on their way when the
    // first ends, and then open a window of their own).
    int windows = 0;
    // The condition also moves the clock, closing a window whenever one is pending, until b and c
    // are published and nothing waits.
    ASSERT_TRUE(waitFor([&] {
        if (watcher->rows().size() == 2 && watcher->rows()[1]->name == "c" && !watcher->hasPendingPublication())
            return true;
        const auto pending = clock.pendingBelow(std::chrono::seconds(100));
        // The clock advances only while a publication timer is pending, so windows counts real
        // window ends and can be compared with the publications.
        if (std::find(pending.begin(), pending.end(), ResourceWatcher::publishDelay) != pending.end()) {
            clock.advance(ResourceWatcher::publishDelay);
            ++windows;
        }
        return false;
    }));
    EXPECT_EQ(watcher->rows()[0]->name, "b");
    EXPECT_EQ(publications, windows);
    EXPECT_EQ(watcher->resourceVersion(), "9");
}

TEST_F(ResourceWatcherLoopTest, StreamDeadlineRewatchesWithoutAList)
{
    client->queueTable(makeTable("5", {}));
    // A deadline that expires in the stream is handled as a broken connection: a pause, then a
    // watch from the version already held.
    client->queueWatchFailure(std::make_exception_ptr(WatchStreamDeadline::Expired()));
    start();
    ASSERT_TRUE(waitForPause());
    EXPECT_EQ(watcher->state(), State::reconnecting("Watch recovery deadline exceeded"));
    clock.advance(*pause());
    ASSERT_TRUE(waitFor([&] { return watchCalls() == 2; }));
    EXPECT_EQ(listCalls(), 1u);
}

TEST_F(ResourceWatcherLoopTest, StopWhileAListIsOutstandingDiscardsTheAnswer)
{
    start();
    ASSERT_TRUE(waitFor([&] { return client->waitingListCalls() == 1; }));
    watcher->stop();
    EXPECT_EQ(watcher->state(), State::idle());
    // The answer arrives after stop, so the test fails if the ended loop still applies it or opens
    // a watch.
    client->queueTable(makeTable("5", {pod("shop", "a")}));
    drain(io);
    EXPECT_TRUE(watcher->rows().empty());
    EXPECT_EQ(watcher->state(), State::idle());
    EXPECT_EQ(watchCalls(), 0u);
}

TEST_F(ResourceWatcherLoopTest, RestartLeavesTheOldLoopNoWayBack)
{
    client->queueTable(makeTable("5", {pod("shop", "a")}));
    start();
    ASSERT_TRUE(waitForState(State::Case::watching));
    const auto generation = watcher->runGeneration();
    start(pods(), "other");
    EXPECT_EQ(watcher->runGeneration(), generation + 1);
    EXPECT_TRUE(watcher->rows().empty());
    EXPECT_TRUE(watcher->columns().empty());
    EXPECT_EQ(watcher->state(), State::connecting());
    // The new loop's list has no answer queued, so the state stays at connecting unless the old
    // loop still writes to it.
    drain(io);
    EXPECT_EQ(watcher->state(), State::connecting());
    ASSERT_TRUE(waitFor([&] { return listCalls() == 2; }));
    EXPECT_EQ(client->listCalls()[1].path, "/api/v1/namespaces/other/pods");
}

TEST_F(ResourceWatcherLoopTest, StopDuringABackoffPauseEndsTheLoop)
{
    start();
    client->queueListFailure(std::make_exception_ptr(DynamicClientError::httpStatus(503, "busy")));
    ASSERT_TRUE(waitForPause());
    watcher->stop();
    // The clock is not advanced here: the sleep disappears because stop cancels it, not because
    // its time has passed.
    ASSERT_TRUE(waitFor([&] { return !pause().has_value(); }));
    EXPECT_EQ(watcher->state(), State::idle());
    EXPECT_EQ(listCalls(), 1u);
}

} // namespace
