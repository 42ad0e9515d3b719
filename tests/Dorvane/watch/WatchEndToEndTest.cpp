// The watchers against the test API server over HTTPS, on the real clock (except the 20 s linger).
#include "Dorvane/client/Discovery.h"
#include "Dorvane/client/StreamDiagnostics.h"
#include "Dorvane/watch/CustomResourceDefinitionWatch.h"
#include "Dorvane/watch/DynamicWatchClient.h"
#include "Dorvane/watch/WatchMultiplexer.h"
#include "Dorvane/watch/WatchPaneSubscription.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/OwnedTasks.h"
#include "WatchTestSupport.h"
#include "tests/Dorvane/TestLoop.h"
#include "tests/Dorvane/client/ClientTestSupport.h"
#include "tests/Dorvane/watch/RecordedWatchRequests.h"
#include "tests/support/TestApiServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

// A namespace of its own, so that its using-directives reach no other source of a unity batch.
namespace dorvane::watch::endtoend {

using namespace dorvane::watch::testing;
namespace async = dorvane::async;
using State = ResourceWatcher::State;
using dorvane::client::ResourceKind;
namespace json = boost::json;

namespace {

// The empty group is the Kubernetes core group, whose resources are served under `/api/v1`. That
// is why the request counts in the fixture look there, while the widgets below are found under
// `/apis/example.com/v1`.
ResourceKind configMaps()
{
    return {"", "v1", "configmaps", "ConfigMap", "configmap", true, {"list", "watch"}, {"cm"}, {}};
}
ResourceKind widgetsWithShortName()
{
    return {"example.com", "v1", "widgets", "Widget", "widget", true, {"list", "watch"}, {"wd"}, {}};
}

// The namespace must stay the one that `lease` watches: an object seeded elsewhere would not reach
// the watchers under test.
json::object configMap(const std::string& name, const std::string& value = "v")
{
    return {{"apiVersion", "v1"},
            {"kind", "ConfigMap"},
            {"metadata", {{"name", name}, {"namespace", "e2e"}}},
            {"data", {{"k", value}}}};
}

// Kubernetes requires a definition to be named after its plural and group, so `gadgets` gives
// `gadgets.example.com`. The version is both served and stored, and the schema keeps unknown
// fields, so a test can seed objects without describing them.
json::object widgetDefinition(const std::string& plural, const std::string& kind)
{
    return json::parse(R"({"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition",
        "metadata":{"name":")" + plural + R"(.example.com"},
        "spec":{"group":"example.com","scope":"Namespaced",
          "names":{"plural":")" + plural + R"(","singular":")" + kind + R"(","kind":")" + kind + R"("},
          "versions":[{"name":"v1","served":true,"storage":true,
            "schema":{"openAPIV3Schema":{"type":"object","x-kubernetes-preserve-unknown-fields":true}}}]}})")
        .as_object();
}

// Real time for everything but the linger, which the test moves by hand.
class LingerClock {
public:
    // Tells the linger from other sleeps by its exact length alone. A different wait that happened
    // to last just as long would also stand still until `passLinger`, so the retry and batching
    // pauses must not share that value. `now` stays real, as the other sleeps do.
    async::Clock clock()
    {
        auto manual = manual_.clock();
        return async::Clock{[manual](async::Clock::Duration d) {
                              return d == WatchMultiplexer::lingerDuration ? manual.sleep(d)
                                                                           : async::Clock::system().sleep(d);
                          },
                          [] { return std::chrono::steady_clock::now(); }};
    }
    void passLinger() { manual_.advance(WatchMultiplexer::lingerDuration); }
    // The number of sleeps waiting on the manual clock. A test waits for it to reach one before
    // moving the clock, so that the linger has begun by the time it is passed.
    std::size_t lingering() const { return manual_.pendingCount(); }

private:
    ManualClock manual_;
};

// Joins a real client, a test server and a multiplexer on one `io_context`, which runs only inside
// `waitFor` and the similar helpers. Between those calls no handler on the main loop runs, so a
// test can connect to a signal right after `acquire` without losing a publication.
class WatchEndToEndTest : public ::testing::Test {
protected:
    // `io` is declared before `main` and `tasks`, so it exists when they take its executor and
    // outlives them at the end.
    WatchEndToEndTest() : main(io.get_executor()), tasks(io.get_executor())
    {
        dynamicClient.emplace(clienttest::tokenConfig(server), dorvane::client::TransportLimits::standard(),
                              diagnostics);
        client = DynamicWatchClient::make(*dynamicClient);
        // The environment must be complete before the multiplexer is created from it; a clock set
        // afterwards might not reach the watchers, and the linger would then take its real length.
        environment.clock = lingerClock.clock();
        environment.stream = WatchStreamEnvironment::standard();
        multiplexer = WatchMultiplexer::create(environment);
        server.seed(json::parse(R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"e2e"}})").as_object());
    }
    // The order matters. Leases go first and the multiplexer is reset, so nothing keeps the
    // watchers; then the spawned tasks are cancelled, and `io` runs until they have ended. The
    // client is shut down last because ending loops still wait for its answers. A test that drops
    // the multiplexer has to put another in its place, since it is used here without a check.
    ~WatchEndToEndTest() override
    {
        leases.clear();
        multiplexer->reset();
        tasks.cancelAll();
        // A cancelled loop ends once its request has answered, back through `io`.
        runUntil(io, [&] {
            // Weak references show that the watchers themselves are gone, beyond the tasks having
            // ended. A watcher kept alive by something else would hold this wait up to its bound.
            return tasks.runningCount() == 0 &&
                   std::all_of(handedOut.begin(), handedOut.end(), [](const auto& w) { return w.expired(); });
        });
        dynamicClient->shutdown();
    }

    // Notes each watcher handed out, whoever keeps the lease, so that teardown can wait for it.
    // The caller owns the lease; `acquire` is the variant in which the fixture does.
    WatchMultiplexer::Lease lease(ResourceKind kind = configMaps())
    {
        auto lease = multiplexer->acquire(kind, "e2e", std::nullopt, std::nullopt, client);
        handedOut.push_back(lease.get());
        return lease;
    }
    // The watcher of a lease the fixture keeps until `release`.
    std::shared_ptr<ResourceWatcher> acquire(ResourceKind kind = configMaps())
    {
        leases.push_back(lease(std::move(kind)));
        return leases.back().get();
    }
    // Gives up one lease. If a watcher was acquired twice, the first match goes and the other
    // lease still holds it, so it takes two calls to start the linger. The shared pointer in the
    // test is no lease and does not prevent it.
    void release(const std::shared_ptr<ResourceWatcher>& watcher)
    {
        auto held = std::find_if(leases.begin(), leases.end(), [&](const auto& l) { return l.get() == watcher; });
        ASSERT_NE(held, leases.end());
        leases.erase(held);
    }
    // Runs the main loop until `done` is true or the bound passes, and returns false in the latter
    // case. The condition is evaluated repeatedly, so it may also do work, as the bookmark test
    // does.
    bool waitFor(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(30))
    {
        return runUntil(io, done, bound);
    }
    std::vector<kubetest::RecordedRequest> requestsTo(const std::string& path, bool watches) const
    {
        return dorvane::watch::testing::requestsTo(server, path, watches);
    }
    // Counts requests, not whole lists: a list in three pages counts as three. Tests that read
    // this as the number of lists have few enough objects for one page.
    std::size_t lists() const { return requestsTo("/api/v1/namespaces/e2e/configmaps", false).size(); }
    std::size_t watches() const { return requestsTo("/api/v1/namespaces/e2e/configmaps", true).size(); }
    bool watching(const std::shared_ptr<ResourceWatcher>& w) const { return w->state() == State::watching(); }
    // Every state `w` takes from now on, into `states`.
    void recordStates(const std::shared_ptr<ResourceWatcher>& w)
    {
        // The slot captures a raw pointer because it is stored in the watcher's own signal; a
        // shared pointer there would keep the watcher alive through itself. Assigning to
        // `recording` ends an earlier recording, but `states` keeps what it has collected.
        recording = w->stateChanged.connect([this, raw = w.get()] { states.push_back(raw->state()); });
    }
    bool hasRow(const std::shared_ptr<ResourceWatcher>& w, const std::string& name) const
    {
        for (const auto& row : w->rows())
            if (row->name == name)
                return true;
        return false;
    }

    // Declared first and so destroyed last: the members below may still hold connections to it
    // while they go.
    kubetest::TestApiServer server;
    std::shared_ptr<dorvane::client::StreamDiagnostics> diagnostics = std::make_shared<dorvane::client::StreamDiagnostics>();
    boost::asio::io_context io;
    dorvane::async::ScopedMainExecutor main;
    dorvane::testing::SettleOnExit settled{io};
    std::optional<dorvane::client::DynamicClient> dynamicClient;
    std::shared_ptr<WatchClient> client;
    LingerClock lingerClock;
    ResourceWatcher::Environment environment;
    std::shared_ptr<WatchMultiplexer> multiplexer;
    std::vector<WatchMultiplexer::Lease> leases;
    std::vector<std::weak_ptr<ResourceWatcher>> handedOut;
    std::vector<State> states;
    // Declared after `states`, so it disconnects before the vector its slot writes to is
    // destroyed.
    boost::signals2::scoped_connection recording;
    dorvane::async::OwnedTasks tasks;
};

TEST_F(WatchEndToEndTest, PagesAreJoinedIntoOnePublication)
{
    // Numbers from 10000 on have the same width, so the order of the names is that of the numbers
    // and `cm-10000` comes first.
    for (int i = 0; i < 1234; ++i)
        server.seed(configMap("cm-" + std::to_string(10000 + i)));
    auto watcher = acquire();
    int publications = 0;
    boost::signals2::scoped_connection counting = watcher->storeRevisionChanged.connect([&] { ++publications; });
    ASSERT_TRUE(waitFor([&] { return watching(watcher); }));
    // The watcher must hold the pages back until the last has arrived. Publishing each page would
    // count three here and show a list that grows.
    EXPECT_EQ(publications, 1);
    EXPECT_EQ(watcher->rows().size(), 1234u);
    EXPECT_EQ(watcher->rows().front()->name, "cm-10000");
    // With 500 objects to a page, 1234 objects take three requests: 500, 500 and 234.
    EXPECT_EQ(lists(), 3u);
    const auto pages = requestsTo("/api/v1/namespaces/e2e/configmaps", false);
    EXPECT_EQ(pages[0].query.at("limit"), "500");
    EXPECT_EQ(pages[0].query.at("includeObject"), "Metadata");
    // The later pages belong to the same list because they carry the token of the page before.
    EXPECT_TRUE(pages[1].query.count("continue"));
    EXPECT_FALSE(watcher->columns().empty());
}

TEST_F(WatchEndToEndTest, EventsFiftyMillisecondsApartAreOnePublication)
{
    server.seed(configMap("a"));
    auto watcher = acquire();
    // Waiting for the watch request as well means that the list is over, so the three objects
    // below arrive as events and not as listed rows.
    ASSERT_TRUE(waitFor([&] { return watching(watcher) && watches() == 1; }));
    int publications = 0;
    boost::signals2::scoped_connection counting = watcher->storeRevisionChanged.connect([&] { ++publications; });
    // The changes come from a second thread because this one has to run the main loop meanwhile.
    // They are made at about 0, 50 and 100 ms, so the watcher has to gather events for longer than
    // the gaps between them.
    std::thread changes([&] {
        for (const char* name : {"b", "c", "d"}) {
            server.seed(configMap(name));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const bool all = waitFor([&] { return hasRow(watcher, "d"); });
    // Must come before the fatal check: returning from the test with the thread still joinable
    // would end the whole program.
    changes.join();
    ASSERT_TRUE(all);
    EXPECT_EQ(publications, 1);
    // The single publication has to describe all three added rows; a change record that kept only
    // the latest event would show one.
    EXPECT_EQ(watcher->changes().kinds.size(), 3u);
}

TEST_F(WatchEndToEndTest, BookmarkMovesOnlyTheResourceVersion)
{
    server.seed(configMap("a"));
    auto watcher = acquire();
    ASSERT_TRUE(waitFor([&] { return watching(watcher) && watches() == 1; }));
    const auto before = watcher->resourceVersion();
    const auto revision = watcher->storeRevision();
    // An object of another kind in another namespace raises the server's version without an event
    // for this watch, so a bookmark is the only way the watcher can learn of it.
    server.seed(json::parse(R"({"apiVersion":"v1","kind":"Secret","metadata":{"name":"s","namespace":"other"}})")
                    .as_object());
    ASSERT_TRUE(waitFor([&] {
        server.sendBookmarks(); // until the watch is being served
        return watcher->resourceVersion() != before;
    }));
    EXPECT_EQ(watcher->resourceVersion(), std::to_string(server.resourceVersion()));
    // An unchanged revision alone could mean that a publication is still waiting for its batch to
    // end, which is why the pending flag is checked too.
    EXPECT_EQ(watcher->storeRevision(), revision);
    EXPECT_FALSE(watcher->hasPendingPublication());
}

TEST_F(WatchEndToEndTest, DroppedConnectionResumesFromTheLastVersionWithoutAList)
{
    server.seed(configMap("a"));
    kubetest::Fault drop;
    drop.method = "GET";
    drop.times = 2; // the list, then the first watch
    // Counted in events: `b` and `c` are delivered whole, and then the connection breaks. The list
    // takes one of the two uses of the fault, so the second watch runs without it.
    drop.dropAfterEvents = 2;
    server.setFault("/api/v1/namespaces/e2e/configmaps", drop);
    auto watcher = acquire();
    ASSERT_TRUE(waitFor([&] { return watching(watcher) && watches() == 1; }));
    server.seed(configMap("b"));
    server.seed(configMap("c"));
    // `d` is seeded only once the second watch has been asked for, so it has to arrive through the
    // resumed connection.
    ASSERT_TRUE(waitFor([&] { return watches() == 2; }));
    server.seed(configMap("d"));
    ASSERT_TRUE(waitFor([&] { return hasRow(watcher, "d") && hasRow(watcher, "c"); }));
    EXPECT_EQ(lists(), 1u);
    // The version asked for must be that of `c`, the last event received. An older one would
    // replay events, and a newer one could skip some.
    const auto reopened = requestsTo("/api/v1/namespaces/e2e/configmaps", true).back();
    EXPECT_EQ(reopened.query.at("resourceVersion"),
              server.object({{"", "configmaps"}, "e2e", "c"})->at("metadata").at("resourceVersion").as_string());
}

TEST_F(WatchEndToEndTest, ExpiredVersionRelistsAtOnce)
{
    server.seed(configMap("a"));
    kubetest::Fault drop;
    drop.method = "GET";
    drop.times = 2;
    drop.dropAfterEvents = 1;
    server.setFault("/api/v1/namespaces/e2e/configmaps", drop);
    auto watcher = acquire();
    // Recorded from the start, because the state that carries the expiry message is soon replaced
    // when the relist succeeds.
    recordStates(watcher);
    ASSERT_TRUE(waitFor([&] { return watching(watcher) && watches() == 1; }));
    // With no history kept, a later change is enough to make the watcher's version too old to
    // resume from.
    server.setWatchHistoryWindow(0);
    server.seed(configMap("b")); // delivered, then the connection drops
    // Waiting for this state puts the next change between the drop and the new watch. Had `c` been
    // seeded while the first watch was still open, the version might not have been expired at the
    // next attempt.
    ASSERT_TRUE(waitFor([&] { return watcher->state().kind() == State::Case::reconnecting; }));
    server.seed(configMap("c")); // the version the watcher holds is now expired
    ASSERT_TRUE(waitFor([&] { return lists() == 2 && watching(watcher) && hasRow(watcher, "c"); }));
    bool sawExpiry = false;
    for (const auto& s : states)
        sawExpiry |= s.message().find("too old resource version") != std::string::npos;
    EXPECT_TRUE(sawExpiry);
}

// A page the server garbles reads as its fault, with where it lies, and the retry lists the rows.
TEST_F(WatchEndToEndTest, AGarbledListPageReadsAsItsFaultAndTheRetryListsTheRows)
{
    server.seed(configMap("a"));
    // The status is 200 and the JSON is well formed, so the fault shows only when the rows are
    // decoded, not as a failed request.
    auto garbled = kubetest::Fault::withStatus(
        200, R"({"kind":"Table","metadata":{"resourceVersion":"1"},"rows":[{"cells":null,"object":{}}]})");
    garbled.method = "GET";
    // Limits the fault to lists, and a single use lets the retry get the real page. Without the
    // scope, a watch request could match the fault as well.
    garbled.scope = kubetest::FaultScope::list;
    garbled.times = 1;
    server.setFault("/api/v1/namespaces/e2e/configmaps", garbled);
    auto watcher = acquire();
    recordStates(watcher);
    ASSERT_TRUE(waitFor([&] { return lists() == 2 && watching(watcher) && hasRow(watcher, "a"); }));
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), State::reconnecting("Expected a value but found null (at rows[0].cells)"));
}

TEST_F(WatchEndToEndTest, DeletedDefinitionLeavesTheWatcherGone)
{
    // The definition has to exist before the object, since it is what makes the server offer the
    // widgets' path.
    server.seed(widgetDefinition("widgets", "Widget"));
    server.seed(json::parse(R"({"apiVersion":"example.com/v1","kind":"Widget","metadata":{"name":"w","namespace":"e2e"}})")
                    .as_object());
    auto watcher = acquire(widgetsWithShortName());
    const std::string path = "/apis/example.com/v1/namespaces/e2e/widgets";
    // The watch must be open on the server before the definition goes; otherwise the watcher could
    // meet the 404 without having seen the deletion event.
    ASSERT_TRUE(waitFor([&] { return watching(watcher) && watcher->rows().size() == 1 && server.openWatches() == 1; }));
    // As an API server does: the objects go first (DELETED), then the watch ends, then 404.
    server.remove({{"apiextensions.k8s.io", "customresourcedefinitions"}, "", "widgets.example.com"});
    ASSERT_TRUE(waitFor([&] { return watcher->state().kind() == State::Case::gone; }));
    EXPECT_EQ(watcher->state().message(),
              "Widget is no longer served by the API server — the CRD was probably deleted.");
    EXPECT_EQ(requestsTo(path, false).size(), 1u);
    EXPECT_EQ(requestsTo(path, true).size(), 2u); // the watch that ended, and the one refused with 404
    // A separate wait, because the state can turn to gone before the batch with the deleted row
    // has been published.
    ASSERT_TRUE(waitFor([&] { return watcher->rows().empty(); }));
    EXPECT_EQ(watcher->changes().kinds.size(), 1u);

    const auto requests = server.requests().size();
    // The condition is constantly false, so the loop runs for the full two seconds. The request
    // count on either side then shows that being gone is final and is not retried.
    runUntil(io, [] { return false; }, std::chrono::seconds(2)); // longer than any retry pause
    EXPECT_EQ(server.requests().size(), requests);
    EXPECT_EQ(watcher->state().kind(), State::Case::gone);
}

TEST_F(WatchEndToEndTest, OverlongLineLosesContinuityAndRelists)
{
    server.seed(configMap("a"));
    auto watcher = acquire();
    ASSERT_TRUE(waitFor([&] { return watching(watcher) && watches() == 1; }));
    // Recording starts once the watch is up, so the first recorded state is the loss itself and
    // not the way to the first watch.
    recordStates(watcher);
    auto huge = configMap("huge");
    // The annotation alone has 1,100,000 characters, more than the 1,048,576 bytes allowed for a
    // line, so its event cannot be read from the stream. The row can only come from the second
    // list, which the line limit does not stop.
    huge["metadata"].as_object()["annotations"] = json::object{{"blob", std::string(1100000, 'x')}};
    server.seed(huge);
    ASSERT_TRUE(waitFor([&] { return lists() == 2 && watching(watcher) && hasRow(watcher, "huge"); }));
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), State::reconnecting("Stream line exceeded 1048576 bytes; continuity was lost."));
}

TEST_F(WatchEndToEndTest, LineCutAtTheEndOfTheStreamLosesContinuityAndRelists)
{
    server.seed(configMap("a"));
    kubetest::Fault cut;
    cut.method = "GET";
    cut.times = 2; // the list, then the first watch
    // Counted in whole events: `b` arrives complete, and the next event is cut in the middle.
    cut.endInsideEventAfter = 1;
    server.setFault("/api/v1/namespaces/e2e/configmaps", cut);
    server.setBookmarkInterval(std::chrono::hours(1)); // no bookmark takes b's place
    auto watcher = acquire();
    ASSERT_TRUE(waitFor([&] { return watching(watcher) && watches() == 1; }));
    recordStates(watcher);
    server.seed(configMap("b"));
    // `b` must be published before `c` is sent. The relist is compared with the published rows, so
    // an unpublished `b` would count as added too and spoil the check at the end.
    ASSERT_TRUE(waitFor([&] { return hasRow(watcher, "b"); }));
    server.seed(configMap("c")); // half of its line, then the body ends
    ASSERT_TRUE(waitFor([&] { return lists() == 2 && watching(watcher) && hasRow(watcher, "c"); }));
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), State::reconnecting("Watch ended with an incomplete event; continuity was lost."));
    // The relist is compared with what was published: only c is new (a and b may have older ages).
    std::vector<std::string> added;
    // The changes are keyed by row id and also hold kinds other than added, so both the presence
    // of the id and its kind are tested. A row without an entry did not change.
    for (const auto& row : watcher->rows())
        if (auto found = watcher->changes().kinds.find(row->id);
            found != watcher->changes().kinds.end() && found->second == ResourceWatcher::RowChangeKind::added)
            added.push_back(row->name);
    EXPECT_EQ(added, std::vector<std::string>{"c"});
}

TEST_F(WatchEndToEndTest, StalledConsumerHoldsTheStreamBackAndMissesNothing)
{
    server.seed(configMap("a"));
    auto watcher = acquire();
    ASSERT_TRUE(waitFor([&] { return watching(watcher) && watches() == 1; }));
    recordStates(watcher);
    // The main loop is not run while 60 events arrive: the stream holds them (or the server, once
    // the stream's queues are full) instead of giving up.
    for (int i = 0; i < 60; ++i)
        server.seed(configMap("burst-" + std::to_string(i)));
    // Reads how many items the stream has taken in, which can be observed without running the main
    // loop. The source has no sample until something was recorded for it, and that counts as zero.
    const auto received = [&] {
        const auto samples = diagnostics->samples();
        const auto found = samples.find("watch-source");
        return found == samples.end() ? 0 : found->second.accepted;
    };
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Sleeps instead of running `io`, which is what keeps the consumer stalled. Running out of
    // time is no failure: when the queues are full the server holds the rest, and the count cannot
    // reach 60 before the loop runs again.
    while (received() < 60 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The first object and the 60 of the burst. Together with one list and one watch, this shows
    // that the rows came through the same stream and not from a relist.
    ASSERT_TRUE(waitFor([&] { return watcher->rows().size() == 61; }));
    EXPECT_EQ(lists(), 1u);
    EXPECT_EQ(watches(), 1u);
    // The message reads the first state only when the check has failed, and then there is one.
    EXPECT_TRUE(states.empty()) << states.front().message();
    for (const auto& [source, sample] : diagnostics->samples())
        EXPECT_EQ(sample.overflows, 0) << source;
}

TEST_F(WatchEndToEndTest, SharedListLingerAndReset)
{
    server.seed(configMap("a"));
    auto first = acquire();
    auto second = acquire();
    // Two leases for the same kind, namespace and client share a watcher, which is why only one
    // list is counted below.
    EXPECT_EQ(first, second);
    ASSERT_TRUE(waitFor([&] { return watching(first); }));
    EXPECT_EQ(lists(), 1u);

    release(first);
    release(second);
    // Acquired again while the linger clock stands still, so the old watcher is still there, with
    // its rows and without a new request.
    auto again = acquire();
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->rows().size(), 1u);
    EXPECT_EQ(lists(), 1u);

    release(again);
    // Exactly one, so the linger begun by the earlier releases must not still be waiting beside
    // this one.
    ASSERT_TRUE(waitFor([&] { return lingerClock.lingering() == 1; }));
    lingerClock.passLinger();
    ASSERT_TRUE(waitFor([&] { return multiplexer->entryCount() == 0; }));
    EXPECT_EQ(first->state(), State::idle());
    auto fresh = acquire();
    // `first` still holds the old watcher, so the new one cannot have been given the same address
    // and the pointers can be compared.
    EXPECT_NE(fresh, first);
    ASSERT_TRUE(waitFor([&] { return watching(fresh); }));
    EXPECT_EQ(lists(), 2u);

    WatchPaneSubscription pane;
    auto acquireFn = [&] { return lease(); };
    // The pane is told the multiplexer's generation on every update. Its first update takes a
    // lease on the watcher that is already shared, so no list is added.
    pane.update(multiplexer->generation(), acquireFn);
    EXPECT_EQ(pane.watcher(), fresh);
    // Resetting drops the shared watchers, and the pane notices at its next update, when it takes
    // a new lease and so causes the third list.
    multiplexer->reset();
    pane.update(multiplexer->generation(), acquireFn);
    EXPECT_NE(pane.watcher(), fresh);
    ASSERT_TRUE(waitFor([&] { return watching(pane.watcher()) && pane.watcher()->rows().size() == 1; }));
    EXPECT_EQ(lists(), 3u);
}

// Destroyed while its loop waits on the open watch (or on the list): the loop holds no reference,
// the request is cut and nothing is asked afterwards.
TEST_F(WatchEndToEndTest, ADroppedWatcherEndsItsLoopAtOnce)
{
    server.seed(configMap("a"));
    // The first round destroys the watcher with its watch open, the second right after `start`,
    // before this test has run the main loop for it.
    for (const bool waitForWatch : {true, false}) {
        // Created without the multiplexer, so that the test holds the only reference and can end
        // the watcher itself.
        auto watcher = ResourceWatcher::create(environment);
        watcher->start(client, configMaps(), "e2e", std::nullopt, std::nullopt);
        if (waitForWatch) {
            ASSERT_TRUE(waitFor([&] { return watching(watcher) && server.openWatches() == 1; }));
        }
        std::weak_ptr<ResourceWatcher> weak = watcher;
        watcher.reset();
        // Checked before the loop runs again: a coroutine that owned its watcher would keep it
        // alive until the request answered.
        EXPECT_TRUE(weak.expired()) << waitForWatch;
        EXPECT_TRUE(waitFor([&] { return server.openWatches() == 0; })) << waitForWatch;
        // Clears what was asked while the watcher lived, so that a request recorded in the
        // following 1.5 s could only come from a loop that outlived it.
        server.clearRequests();
        dorvane::testing::runFor(io, std::chrono::milliseconds(1500));
        EXPECT_TRUE(server.requests().empty()) << waitForWatch;
    }
}

// The multiplexer goes while holders keep their watchers: the watchers stop, their watches close,
// and the holders' leases let go of nothing when they go later.
TEST_F(WatchEndToEndTest, ADroppedMultiplexerStopsTheWatchersItShares)
{
    server.seed(configMap("a"));
    auto held = lease();
    // A second entry, in another namespace, that nobody holds once its lease is dropped below. The
    // multiplexer thus goes with one watcher in use and one lingering.
    auto lingering = multiplexer->acquire(configMaps(), "other", std::nullopt, std::nullopt, client);
    ASSERT_TRUE(waitFor([&] { return watching(held.get()) && server.openWatches() >= 1; }));
    lingering.reset();
    // This drops the fixture's pointer to the multiplexer, unlike `multiplexer->reset()`, which
    // empties it and leaves it usable.
    multiplexer.reset();
    // The state is idle at once, without a turn of the loop; the closing of the connection takes
    // longer and is waited for below.
    EXPECT_EQ(held->state(), State::idle());
    EXPECT_TRUE(waitFor([&] { return server.openWatches() == 0 && !held->isRunning(); }));
    // Stopping keeps the rows, so a holder still has its last content to show.
    EXPECT_EQ(held->rows().size(), 1u);
    held.reset();
    multiplexer = WatchMultiplexer::create(environment); // for the fixture's teardown
}

// Stands in for the session that receives the catalogue, and counts what is asked of it. It must
// be owned by a shared pointer: the refresh gets a weak one from `weak_from_this`, and without an
// owner that would be empty and the result would be dropped.
class CatalogueDouble : public CatalogSession, public std::enable_shared_from_this<CatalogueDouble> {
public:
    // Takes the current main executor, so the scoped executor of the fixture must already be in
    // place.
    CatalogueDouble(dorvane::client::DynamicClient client) : client_(std::move(client)), tasks_(dorvane::async::mainExecutor()) {}
    // Called both by the watch with its first discovery and by `refresh` with its own, so the
    // counter covers the two together.
    void applyCatalog(std::vector<ResourceKind> kinds) override
    {
        ++applications;
        catalog = std::move(kinds);
    }
    bool hasCatalogRefreshTask() const override { return refreshing; }
    void startCatalogRefresh() override
    {
        ++refreshesStarted;
        // Set before the task is spawned, so that a caller asking whether a refresh is under way
        // is told so from this moment on and need not start another.
        refreshing = true;
        startedAt = std::chrono::steady_clock::now();
        tasks_.spawn(refresh(weak_from_this(), client_));
    }
    bool serves(const std::string& resource) const
    {
        for (const auto& k : catalog)
            if (k.resource == resource)
                return true;
        return false;
    }

    std::vector<ResourceKind> catalog;
    int applications = 0;
    int refreshesStarted = 0;
    bool refreshing = false;
    std::chrono::steady_clock::time_point startedAt;
    std::chrono::steady_clock::time_point appliedAt;

private:
    // Static, with its arguments by value, so that the coroutine uses nothing of the session while
    // it waits. The weak pointer is locked only after both waits, and if the session has gone by
    // then the result is discarded.
    static boost::asio::awaitable<void> refresh(std::weak_ptr<CatalogueDouble> weak, dorvane::client::DynamicClient client)
    {
        // The wait comes before the discovery, so definitions created during these two seconds are
        // included in what is then read.
        co_await async::Clock::system().sleep(std::chrono::seconds(2));
        auto kinds = co_await dorvane::client::discoverResourceKinds(client);
        if (auto self = weak.lock()) {
            self->applyCatalog(std::move(kinds));
            self->appliedAt = std::chrono::steady_clock::now();
            self->refreshing = false;
        }
    }
    dorvane::client::DynamicClient client_;
    dorvane::async::OwnedTasks tasks_;
};

TEST_F(WatchEndToEndTest, NewDefinitionsReachTheCatalogueOnceAfterTheBurst)
{
    auto session = std::make_shared<CatalogueDouble>(*dynamicClient);
    auto discover = [client = *dynamicClient]() { return dorvane::client::discoverResourceKinds(client); };
    // Owned by the fixture's tasks, so teardown cancels it and waits for its end.
    tasks.spawn(CustomResourceDefinitionWatch::run(session, client, discover, std::chrono::seconds(5)));
    // Both conditions are needed: the first catalogue has been applied, and the watch on the
    // definitions has been requested, so what follows counts as new.
    ASSERT_TRUE(waitFor([&] {
        return session->applications == 1 &&
               requestsTo("/apis/apiextensions.k8s.io/v1/customresourcedefinitions", true).size() == 1;
    }));
    EXPECT_FALSE(session->serves("gadgets"));
    for (const auto& [plural, kind] : std::vector<std::pair<std::string, std::string>>{
             {"gadgets", "Gadget"}, {"gizmos", "Gizmo"}, {"doohickeys", "Doohickey"}})
        server.seed(widgetDefinition(plural, kind));
    // One application from the start and one from the refresh. Three definitions leading to three
    // refreshes would show in the next check.
    ASSERT_TRUE(waitFor([&] { return session->applications == 2; }));
    EXPECT_EQ(session->refreshesStarted, 1);
    EXPECT_TRUE(session->serves("gadgets") && session->serves("gizmos") && session->serves("doohickeys"));
    // The refresh sleeps for two seconds before it asks the server, so a shorter span would mean
    // that the catalogue was applied by some other way.
    EXPECT_GE(session->appliedAt - session->startedAt, std::chrono::seconds(2));
}

// Pods changing from before the first list: the watch starts with the backlog of the listing time
// in one burst and must follow it, and the churn after it, without a second list.
TEST(WatchUnderChurnTest, ChurnRunningFromTheStartNeedsOneListOnly)
{
    kubetest::TestApiServer server({0, 2, "pods:2000"});
    // Started before the watcher exists, so objects already change while the pages are being
    // listed.
    server.setChurn(400);
    boost::asio::io_context io;
    dorvane::async::ScopedMainExecutor main(io.get_executor());
    dorvane::client::DynamicClient dynamicClient(clienttest::tokenConfig(server),
                                                 dorvane::client::TransportLimits::standard());
    // Made with the default environment, so all waits are real here. Without the fixture, this
    // test also has to stop the watcher and shut the client down itself.
    auto watcher = ResourceWatcher::create();
    std::vector<State> states;
    // Captures the local pointer by reference, so the watcher's signal holds no reference to the
    // watcher.
    const auto recording = watcher->stateChanged.connect([&] { states.push_back(watcher->state()); });
    watcher->start(DynamicWatchClient::make(dynamicClient),
                   {"", "v1", "pods", "Pod", "pod", true, {"list", "watch"}, {"po"}, {"all"}}, std::nullopt,
                   std::nullopt, std::nullopt);
    // Twenty publications of watch changes, some seconds of churn.
    ASSERT_TRUE(runUntil(io, [&] { return watcher->changes().generation >= 20; }, std::chrono::seconds(120)));
    // The churn must end before the comparison: while objects keep changing, the rows shown lag
    // behind the server and the two sets might not meet.
    server.setChurn(0);
    // Evaluated anew at each poll, since changes made just before the churn ended may still be
    // taking effect. UIDs can be compared with row ids because a row takes its UID as id when
    // there is one.
    const auto served = [&] {
        std::set<std::string> ids;
        for (const auto& pod : server.objects({"", "pods"}))
            ids.insert(std::string(pod.at("metadata").as_object().at("uid").as_string()));
        return ids;
    };
    const auto shown = [&] {
        std::set<std::string> ids;
        for (const auto& row : watcher->rows())
            ids.insert(row->id);
        return ids;
    };
    ASSERT_TRUE(runUntil(io, [&] { return shown() == served(); }, std::chrono::seconds(60)));
    std::size_t listPages = 0;
    // Requests with a continue token are further pages of a list already begun, so leaving them
    // out counts lists started, however many pages each has.
    for (const auto& request : server.requests())
        if (request.path == "/api/v1/pods" && !request.query.count("watch") && !request.query.count("continue"))
            ++listPages;
    EXPECT_EQ(listPages, 1u) << "lists started";
    for (const auto& state : states)
        EXPECT_NE(state.kind(), State::Case::reconnecting) << state.message();
    // The loop has to end before the client it uses is shut down, and it can only end while `io`
    // is being run.
    watcher->stop();
    runUntil(io, [&] { return !watcher->isRunning(); });
    dynamicClient.shutdown();
}

} // namespace

} // namespace dorvane::watch::endtoend
