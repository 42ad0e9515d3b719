// The pod watcher against the test API server over HTTPS. The 3 s retry pause runs on a clock the
// test moves; everything else on real time.
#include "Dorvane/stores/PodWatcher.h"

#include "Platform/async/MainExecutor.h"
#include "tests/Dorvane/TestLoop.h"
#include "tests/Dorvane/client/ClientTestSupport.h"
#include "tests/Dorvane/watch/RecordedWatchRequests.h"
#include "tests/Dorvane/watch/WatchTestSupport.h"
#include "tests/support/TestApiServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include <gtest/gtest.h>

using dorvane::PodWatcher;
using State = PodWatcher::State;
using dorvane::watch::testing::ManualClock;
using dorvane::watch::testing::runUntil;
namespace json = boost::json;
using namespace std::chrono_literals;

namespace {

// Lists and watches share this path, so a fault set on it hits both kinds of request unless its
// number of uses is limited.
const std::string podsPath = "/api/v1/namespaces/e2e/pods";

// The smallest pod these tests need. It carries no uid or resourceVersion; the tests read those
// back through the watcher.
json::object podObject(const std::string& name)
{
    return {{"apiVersion", "v1"},
            {"kind", "Pod"},
            {"metadata", {{"name", name}, {"namespace", "e2e"}}},
            {"spec", {{"containers", json::array{json::object{{"name", "app"}, {"image", "busybox:1.36"}}}}}}};
}

// Joins a PodWatcher to a real client and server while its timers run on a clock that stands still
// until a test advances it. Real time still passes for the network, so tests wait on conditions
// and not on durations.
class PodWatcherServerTest : public ::testing::Test {
protected:
    explicit PodWatcherServerTest(kubetest::ServerOptions options = {}) : server(options), main(io.get_executor())
    {
        client.emplace(clienttest::tokenConfig(server));
        // Set before the watcher is built, since the environment is handed over at construction.
        environment.clock = pause.clock();
        environment.stream = dorvane::watch::WatchStreamEnvironment::standard();
        watcher.emplace(environment);
        server.seed(json::parse(R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"e2e"}})").as_object());
    }
    ~PodWatcherServerTest() override
    {
        // No task means the watcher was not started or has been stopped already. The handle is
        // taken first because stop() clears consumeTask(), and isRunning needs it afterwards.
        if (const auto task = watcher->consumeTask()) {
            watcher->stop();
            waitFor([&] { return !watcher->isRunning(*task); });
        }
        watcher.reset();
        // The server must see its watches closed before the client is shut down, and that takes
        // further turns of the loop.
        waitFor([&] { return server.openWatches() == 0; });
        client->shutdown();
    }

    // The bound is real time and independent of the paused clock.
    bool waitFor(const std::function<bool()>& done, std::chrono::seconds bound = 30s)
    {
        return runUntil(io, done, bound);
    }
    // The flag chooses between the watch requests and the plain lists made to the same path.
    std::vector<kubetest::RecordedRequest> requestsTo(const std::string& path, bool watches) const
    {
        return dorvane::watch::testing::requestsTo(server, path, watches);
    }
    std::size_t lists() const { return requestsTo(podsPath, false).size(); }
    std::size_t watches() const { return requestsTo(podsPath, true).size(); }
    bool watching() const { return watcher->state() == State::watching(); }
    // Compares the kind alone, because a reconnecting state also carries a message that differs by
    // cause.
    bool reconnecting() const { return watcher->state().kind() == State::Case::reconnecting; }
    // The pods a view shows once the coalescing window has passed (its timer runs on the paused clock).
    std::vector<std::string> names()
    {
        // Without this call the list could lag behind: the coalescing timer does not fire while
        // the clock stands still.
        watcher->publish();
        std::vector<std::string> out;
        for (const auto& pod : watcher->pods())
            out.push_back(*pod->metadata->name);
        return out;
    }
    // Returns an empty string for a missing pod or uid, so a caller comparing uids must also rule
    // out the empty one.
    std::string uidOf(const std::string& name) const
    {
        auto pod = watcher->pod(name);
        return pod && pod->metadata && pod->metadata->uid ? *pod->metadata->uid : "";
    }
    // Runs the loop a while without expecting anything.
    void idle(std::chrono::milliseconds span) { dorvane::testing::runFor(io, span); }

    kubetest::TestApiServer server;
    boost::asio::io_context io;
    dorvane::async::ScopedMainExecutor main;
    // Sits after the loop and the main executor but before the client and watcher, so its
    // destructor runs once those two are gone and while the loop still exists.
    dorvane::testing::SettleOnExit settled{io};
    std::optional<dorvane::client::DynamicClient> client;
    ManualClock pause;
    PodWatcher::Environment environment;
    std::optional<PodWatcher> watcher;
};

// Takes one list and then a single watch through a create, an update, and a delete followed by a
// create under the same name.
TEST_F(PodWatcherServerTest, FollowsCreatesUpdatesAndARecreateUnderOneName)
{
    // Seeded out of order; the names are expected back sorted.
    server.seed(podObject("b"));
    server.seed(podObject("a"));
    watcher->start("e2e", *client);
    EXPECT_EQ(watcher->state(), State::connecting());
    EXPECT_EQ(watcher->namespaceName(), "e2e");
    ASSERT_TRUE(waitFor([&] { return watching() && watches() == 1; }));
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));

    const auto list = requestsTo(podsPath, false).at(0);
    EXPECT_EQ(list.rawQuery, "");
    EXPECT_EQ(list.headers.at("accept"), "application/json");
    const auto watch = requestsTo(podsPath, true).at(0);
    // The watch has to start at the version the list returned, or changes made between the two
    // requests would be lost.
    EXPECT_EQ(watch.query.at("resourceVersion"), *watcher->resourceVersion());
    EXPECT_EQ(watch.query.at("allowWatchBookmarks"), "true");
    EXPECT_EQ(watch.query.count("limit"), 0u);

    server.seed(podObject("c"));
    // pod() finds the new pod although the clock is paused, so lookups by name do not wait for the
    // coalescing window.
    ASSERT_TRUE(waitFor([&] { return watcher->pod("c") != nullptr; }));

    server.modify({{"", "pods"}, "e2e", "b"}, [](json::object& pod) {
        pod["metadata"].as_object()["labels"] = json::object{{"tier", "front"}};
    });
    ASSERT_TRUE(waitFor([&] {
        auto b = watcher->pod("b");
        return b && b->metadata->labels.count("tier") == 1;
    }));

    const std::string firstUID = uidOf("a");
    ASSERT_FALSE(firstUID.empty());
    server.remove({{"", "pods"}, "e2e", "a"});
    server.seed(podObject("a"));
    // Between the delete and the create the pod is absent and its uid reads as empty. The first
    // half of the condition keeps that gap from passing as a new uid.
    ASSERT_TRUE(waitFor([&] { return !uidOf("a").empty() && uidOf("a") != firstUID; }));
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
    // The version moves on with the events. With just one list made, it can only have got here
    // through the watch.
    EXPECT_EQ(watcher->resourceVersion(), std::to_string(server.resourceVersion()));
    EXPECT_EQ(lists(), 1u);
    EXPECT_EQ(watcher->state(), State::watching());
}

TEST_F(PodWatcherServerTest, ExpiredVersionListsAgainAfterThePause)
{
    server.seed(podObject("a"));
    server.seed(podObject("b"));
    // With no history kept, the server cannot replay changes since version 1 and answers the watch
    // with a 410.
    server.setWatchHistoryWindow(0);
    // The first list answers from an old version, as a lagging cache would: its watch is expired.
    kubetest::Fault stale;
    stale.method = "GET";
    // Used up by the first list, so the watch and the second list reach the real server state.
    stale.times = 1;
    stale.status = 200;
    stale.body = json::serialize(json::object{
        {"kind", "PodList"},
        {"apiVersion", "v1"},
        {"metadata", {{"resourceVersion", "1"}}},
        {"items", json::array{podObject("stale")}}});
    server.setFault(podsPath, stale);

    watcher->start("e2e", *client);
    ASSERT_TRUE(waitFor([&] { return reconnecting(); }));
    EXPECT_TRUE(watcher->state().message().starts_with("HTTP 410: ")) << watcher->state().message();
    EXPECT_EQ(names(), (std::vector<std::string>{"stale"})); // the pods survive until the next list
    EXPECT_EQ(watcher->resourceVersion(), "1");
    EXPECT_EQ(pause.pending(), (std::vector<ManualClock::Duration>{PodWatcher::retryDelay}));

    // Real time passes but the paused clock does not, so a second list here would mean the pause
    // was skipped.
    idle(300ms);
    EXPECT_EQ(lists(), 1u);
    pause.advance(PodWatcher::retryDelay);
    ASSERT_TRUE(waitFor([&] { return watching() && watches() == 2; }));
    // The second list replaces the pods outright: "stale" is gone without a delete event having
    // been sent for it.
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(lists(), 2u);
    EXPECT_EQ(requestsTo(podsPath, false).back().rawQuery, "");
}

TEST_F(PodWatcherServerTest, DroppedConnectionKeepsThePodsAndListsAgain)
{
    server.seed(podObject("a"));
    kubetest::Fault drop;
    drop.method = "GET";
    drop.times = 2; // the list, then the first watch
    // The watch is cut after it has delivered one event, which is why "b" still arrives below.
    drop.dropAfterEvents = 1;
    server.setFault(podsPath, drop);

    watcher->start("e2e", *client);
    ASSERT_TRUE(waitFor([&] { return watching() && watches() == 1; }));
    server.seed(podObject("b")); // delivered, then the connection goes
    ASSERT_TRUE(waitFor([&] { return reconnecting(); }));
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
    // The publication `names` made at once leaves its cancelled window timer to unwind on the loop.
    EXPECT_TRUE(waitFor([&] { return pause.pending() == std::vector<ManualClock::Duration>{PodWatcher::retryDelay}; }))
        << pause.pendingCount();

    // No event can carry this pod to the watcher, so it can only appear through the second list.
    server.seed(podObject("c")); // missed while no watch is open
    pause.advance(PodWatcher::retryDelay);
    ASSERT_TRUE(waitFor([&] { return watching() && watches() == 2; }));
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(lists(), 2u);
}

TEST_F(PodWatcherServerTest, FailedListsAreRetriedEveryThreeSecondsWithTheSameState)
{
    // No limit on uses is set here, so the fault lasts until clearFaults.
    server.setFault(podsPath, kubetest::Fault::withStatus(503, "overloaded"));
    std::vector<State> states;
    boost::signals2::scoped_connection recording =
        watcher->stateChanged.connect([&] { states.push_back(watcher->state()); });
    watcher->start("e2e", *client);
    ASSERT_TRUE(waitFor([&] { return reconnecting(); }));
    EXPECT_EQ(watcher->state().message(), "HTTP 503: overloaded");

    for (std::size_t attempt = 2; attempt <= 3; ++attempt) {
        // The pause must be pending before the clock moves. Advancing earlier would pass no timer,
        // and the one created afterwards would still wait its full delay.
        ASSERT_TRUE(waitFor([&] { return pause.pendingCount() == 1; }));
        EXPECT_EQ(pause.pending().front(), PodWatcher::retryDelay); // constant: no backoff
        pause.advance(PodWatcher::retryDelay);
        ASSERT_TRUE(waitFor([&] { return lists() == attempt; }));
    }
    ASSERT_TRUE(waitFor([&] { return pause.pendingCount() == 1; }));
    // idle, connecting, then one reconnecting however often it repeats.
    EXPECT_EQ(states.size(), 2u);

    server.clearFaults();
    server.seed(podObject("a"));
    pause.advance(PodWatcher::retryDelay);
    ASSERT_TRUE(waitFor([&] { return watching(); }));
    EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
}

TEST_F(PodWatcherServerTest, AListWithoutVersionIsDropped)
{
    kubetest::Fault unversioned;
    unversioned.method = "GET";
    unversioned.times = 1;
    unversioned.status = 200;
    // An empty resourceVersion gives a watch nothing to start from. The list counts as a failure,
    // reported with status 0, and its pod "x" is not kept.
    unversioned.body = R"({"kind":"PodList","metadata":{"resourceVersion":""},"items":[{"metadata":{"name":"x"}}]})";
    server.setFault(podsPath, unversioned);
    watcher->start("e2e", *client);
    ASSERT_TRUE(waitFor([&] { return reconnecting(); }));
    EXPECT_EQ(watcher->state().message(), "HTTP 0: Pod list omitted resourceVersion");
    EXPECT_TRUE(watcher->pods().empty());
    EXPECT_EQ(watches(), 0u);
}

TEST_F(PodWatcherServerTest, AWatchThatEndsShowsItAndListsAgain)
{
    server.seed(podObject("a"));
    // One body that reads as a list and, as a watch, as one bookmark followed by the end.
    kubetest::Fault ending;
    ending.method = "GET";
    // One use for the list and one for the first watch; the second round gets the real server.
    ending.times = 2;
    ending.status = 200;
    // As a list it has version 2 and no items; as a watch line its type and object make a
    // bookmark. The newline completes the line for the watch reader.
    ending.body = R"({"type":"BOOKMARK","object":{"metadata":{"resourceVersion":"2"}},)"
                  R"("metadata":{"resourceVersion":"2"},"items":[]})"
                  "\n";
    server.setFault(podsPath, ending);
    watcher->start("e2e", *client);
    ASSERT_TRUE(waitFor([&] { return reconnecting(); }));
    EXPECT_EQ(watcher->state(), State::reconnecting("watch stream ended"));
    EXPECT_EQ(watches(), 1u);
    pause.advance(PodWatcher::retryDelay);
    ASSERT_TRUE(waitFor([&] { return watching() && watches() == 2; }));
    EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
}

TEST_F(PodWatcherServerTest, StopKeepsThePodsAndNothingRunsOn)
{
    server.seed(podObject("a"));
    watcher->start("e2e", *client);
    // Also waits until the server counts the watch as open, so that stop() has a live stream to
    // end.
    ASSERT_TRUE(waitFor([&] { return watching() && watches() == 1 && server.openWatches() == 1; }));
    const auto task = *watcher->consumeTask();
    const auto version = watcher->resourceVersion();

    watcher->stop();
    EXPECT_EQ(watcher->state(), State::idle());
    EXPECT_FALSE(watcher->consumeTask());
    // Added while the stream may still be closing. An event that arrives after stop() must not
    // reach the pods.
    server.seed(podObject("late"));
    ASSERT_TRUE(waitFor([&] { return !watcher->isRunning(task) && server.openWatches() == 0; }));
    idle(300ms);
    EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
    EXPECT_NE(watcher->pod("a"), nullptr);
    EXPECT_EQ(watcher->pod("late"), nullptr);
    // Stopping clears the task and the state; the namespace, version and pods remain readable.
    EXPECT_EQ(watcher->namespaceName(), "e2e");
    EXPECT_EQ(watcher->resourceVersion(), version);
    EXPECT_EQ(lists(), 1u);
}

TEST_F(PodWatcherServerTest, StoppingEndsTheTaskEvenDuringThePause)
{
    server.setFault(podsPath, kubetest::Fault::withStatus(500, "boom"));
    watcher->start("e2e", *client);
    ASSERT_TRUE(waitFor([&] { return pause.pendingCount() == 1; }));
    // Connected after the start, so the one notification counted comes from stop() clearing the
    // task.
    int taskNotifications = 0;
    boost::signals2::scoped_connection counting = watcher->consumeTaskChanged.connect([&] { ++taskNotifications; });

    const auto task = *watcher->consumeTask();
    watcher->stop();
    // The clock is not advanced, so the task can end only because stopping cancels the pending
    // pause.
    ASSERT_TRUE(waitFor([&] { return !watcher->isRunning(task); }));
    EXPECT_EQ(taskNotifications, 1);
    EXPECT_EQ(pause.pendingCount(), 0u);
    idle(200ms);
    EXPECT_EQ(lists(), 1u);
    EXPECT_EQ(watcher->state(), State::idle());
}

TEST_F(PodWatcherServerTest, StartingAgainEmptiesAtOnceAndListsAgain)
{
    server.seed(podObject("a"));
    watcher->start("e2e", *client);
    ASSERT_TRUE(waitFor([&] { return watching() && watches() == 1; }));
    const auto first = *watcher->consumeTask();

    std::vector<State> states;
    boost::signals2::scoped_connection recording =
        watcher->stateChanged.connect([&] { states.push_back(watcher->state()); });
    // Starting without a prior stop() ends the old run itself, which is why idle shows up before
    // connecting.
    watcher->start("e2e", *client);
    // The loop has not run since start(), so these checks see what the call does synchronously.
    EXPECT_TRUE(watcher->pods().empty());
    EXPECT_TRUE(watcher->byName().empty());
    EXPECT_EQ(states, (std::vector<State>{State::idle(), State::connecting()}));
    EXPECT_NE(*watcher->consumeTask(), first);
    EXPECT_TRUE(watcher->resourceVersion()); // kept until the new list

    ASSERT_TRUE(waitFor([&] { return watching() && !watcher->isRunning(first); }));
    EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
    // One list for each run: the new run does not carry on from the version it kept.
    EXPECT_EQ(lists(), 2u);
}

// Cancelling a run whose coroutine has not begun must still stop it from making its first request.
TEST_F(PodWatcherServerTest, ARunReplacedBeforeItBeganSendsNothing)
{
    server.seed(podObject("a"));
    // Both before the loop runs: the first run is cancelled before its coroutine has begun.
    watcher->start("e2e", *client);
    const auto first = *watcher->consumeTask();
    watcher->start("e2e", *client);
    ASSERT_TRUE(waitFor([&] { return watching() && !watcher->isRunning(first); }));
    EXPECT_EQ(lists(), 1u);

    const auto second = *watcher->consumeTask();
    // Ends the established run, then starts and stops another one without letting the loop turn in
    // between. The list count has to stay at 1.
    watcher->stop();
    watcher->start("e2e", *client);
    watcher->stop();
    ASSERT_TRUE(waitFor([&] { return !watcher->isRunning(second) && server.openWatches() == 0; }));
    idle(200ms);
    EXPECT_EQ(lists(), 1u);
    // start() had already emptied the pods, and the cancelled run made no list to fill them again.
    EXPECT_EQ(names(), (std::vector<std::string>{}));

    // Gone before its run began, with nobody holding the run's handle.
    watcher->start("e2e", *client);
    watcher.reset();
    idle(200ms);
    EXPECT_EQ(lists(), 1u);
    watcher.emplace(environment); // for the fixture's teardown
}

TEST_F(PodWatcherServerTest, DestroyingTheWatcherEndsItsRun)
{
    server.seed(podObject("a"));
    watcher->start("e2e", *client);
    ASSERT_TRUE(waitFor([&] { return watching() && server.openWatches() == 1; }));
    // Destruction without stop() must end the run too, and the closed watch on the server is the
    // proof.
    watcher.reset();
    server.seed(podObject("b")); // a line for the run after its watcher has gone
    ASSERT_TRUE(waitFor([&] { return server.openWatches() == 0; }));
    watcher.emplace(environment); // for the fixture's teardown
}

TEST_F(PodWatcherServerTest, ANamespaceThatIsNotOnePathSegmentIsNeverRequested)
{
    for (const std::string name : {"e2e/../kube-system", "..", ""}) {
        server.clearRequests();
        // Restarting leaves reconnecting at once, so the wait below sees the outcome of this name
        // and not of the previous one.
        watcher->start(name, *client);
        ASSERT_TRUE(waitFor([&] { return reconnecting(); })) << name;
        // The message has no HTTP status because no request was made. Unlike the metrics loop,
        // which ends on such a name, the watcher reports reconnecting.
        EXPECT_EQ(watcher->state().message(),
                  "Could not build request URL for /api/v1/namespaces/" + name + "/pods");
        EXPECT_TRUE(server.requests().empty()) << name;
    }
}

// Runs the same fixture on a server that starts with demo content, so its test seeds no pods of
// its own.
class PodWatcherDemoTest : public PodWatcherServerTest {
protected:
    PodWatcherDemoTest() : PodWatcherServerTest(kubetest::ServerOptions{0, 2, "demo"}) {}
};

TEST_F(PodWatcherDemoTest, DecodesTheServedPodsWithTheirStatus)
{
    watcher->start("shop", *client);
    ASSERT_TRUE(waitFor([&] { return watching(); }));
    // Taken from the server itself, so the comparison does not depend on how many demo pods there
    // are.
    const auto served = server.objects({"", "pods"}, "shop");
    ASSERT_FALSE(served.empty());
    ASSERT_EQ(watcher->pods().size(), served.size());
    bool sawCrashLoop = false;
    for (const auto& pod : watcher->pods()) {
        // Stops the test before the lines below dereference a missing spec or status.
        ASSERT_TRUE(pod->spec && pod->status) << *pod->metadata->name;
        EXPECT_FALSE(pod->spec->containers.empty());
        // One crash-looping container among the pods is enough. The state and its waiting part are
        // checked first because either may be absent.
        for (const auto& status : pod->status->containerStatuses)
            sawCrashLoop |= status.state && status.state->waiting &&
                            status.state->waiting->reason == "CrashLoopBackOff";
    }
    EXPECT_TRUE(sawCrashLoop);
}

} // namespace
