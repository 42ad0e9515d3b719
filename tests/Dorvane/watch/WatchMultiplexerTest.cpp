/*
 * Exercises how watchers are shared by key: acquiring hands out a counted lease, dropping the last
 * one starts a linger, and a later acquire either picks up the running watcher or lists afresh.
 * The fixture's io_context acts as the main loop while streams run on strands of the shared event
 * loop group, so tests pump the loop with drain or waitFor before checking results that arrive
 * asynchronously. Linger time passes when a test advances the manual clock. Later tests add a pane
 * subscription, which compares the multiplexer's generation with its own to decide when to renew
 * its lease.
 */
#include "Dorvane/watch/WatchMultiplexer.h"

#include "Dorvane/watch/WatchPaneSubscription.h"
#include "Platform/async/EventLoopGroup.h"
#include "Platform/async/MainExecutor.h"
#include "WatchTableBuilders.h"
#include "WatchTestSupport.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include <gtest/gtest.h>

// A namespace of its own, so that its using-directives reach no other source of a unity batch.
namespace dorvane::watch::multiplexertest {

using namespace dorvane::watch::testing;
using State = ResourceWatcher::State;
using dorvane::client::ResourceKind;

namespace {

class WatchMultiplexerTest : public ::testing::Test {
protected:
    WatchMultiplexerTest() : main(io.get_executor())
    {
        environment.clock = clock.clock();
        environment.stream.clock = clock.clock();
        // Each stream gets its own strand on the shared group, so its handlers stay serialized
        // without running on the test's loop.
        environment.stream.makeStrand = [] {
            return boost::asio::any_io_executor(
                boost::asio::make_strand(dorvane::async::EventLoopGroup::shared().context()));
        };
        multiplexer = WatchMultiplexer::create(environment);
    }
    ~WatchMultiplexerTest() override
    {
        // Watchers are stopped first and the loop drained afterwards, so that work queued by the
        // stop runs while the fixture's members still exist. A test that drops the multiplexer has
        // to put another in place before this runs.
        multiplexer->reset();
        drain(io);
    }

    WatchMultiplexer::Lease acquire(ResourceKind kind = pods(), std::optional<std::string> ns = "shop",
                                    std::optional<std::string> labels = std::nullopt)
    {
        return multiplexer->acquire(kind, ns, labels, std::nullopt, client);
    }
    bool waitFor(const std::function<bool()>& done) { return runUntil(io, done); }
    // Matches what acquire() uses by default: pods without selectors. Passing selectors to
    // acquire() leads to an entry this key does not find.
    WatchMultiplexer::Key key(std::optional<std::string> ns = "shop") const
    {
        return WatchMultiplexer::keyFor(pods(), ns, std::nullopt, std::nullopt);
    }

    boost::asio::io_context io;
    dorvane::async::ScopedMainExecutor main;
    ManualClock clock;
    ResourceWatcher::Environment environment;
    std::shared_ptr<ScriptedClient> client = std::make_shared<ScriptedClient>();
    std::shared_ptr<WatchMultiplexer> multiplexer;
};

TEST_F(WatchMultiplexerTest, SameKeySharesOneWatcherAndOneList)
{
    client->queueTable(makeTable("5", {pod("shop", "a")}));
    auto first = acquire();
    auto second = acquire();
    const auto watcher = first.get();
    EXPECT_EQ(second.get(), watcher);
    ASSERT_TRUE(waitFor([&] { return watcher->state() == State::watching(); }));
    EXPECT_EQ(client->listCalls().size(), 1u);
    EXPECT_EQ(multiplexer->referenceCount(key()), 2);
    first.reset();
    EXPECT_FALSE(multiplexer->isLingering(key()));
    first.reset(); // an empty lease lets go of nothing
    EXPECT_EQ(multiplexer->referenceCount(key()), 1);
    {
        // Moving hands the reference over and leaves the source empty, so the count drops once,
        // when `moved` leaves the block.
        auto moved = std::move(second);
        EXPECT_FALSE(second);
    }
    EXPECT_TRUE(multiplexer->isLingering(key()));
    EXPECT_EQ(multiplexer->referenceCount(key()), 0);
    // Lingering keeps the watcher running; it is not paused until somebody returns.
    EXPECT_EQ(watcher->state(), State::watching());
}

TEST_F(WatchMultiplexerTest, KeysFollowScopeAndSelectorsExactly)
{
    // Nodes are cluster-scoped, so the namespace is left out of their key and "a" and "b" meet in
    // one entry. An absent label selector and an empty one stay distinct, as do one namespace and
    // all namespaces. That makes four entries: nodes, shop, shop with "", and all pods. The
    // temporary leases are gone by the count, yet lingering entries are still included.
    EXPECT_EQ(acquire(nodes(), "a").get(), acquire(nodes(), "b").get());
    EXPECT_NE(acquire(pods(), "shop", std::nullopt).get(), acquire(pods(), "shop", "").get());
    EXPECT_NE(acquire(pods(), "shop").get(), acquire(pods(), std::nullopt).get());
    EXPECT_EQ(multiplexer->entryCount(), 4u);
}

TEST_F(WatchMultiplexerTest, ReacquireWithinTheLingerReusesTheRowsAndAfterItListsAfresh)
{
    client->queueTable(makeTable("5", {pod("shop", "a")}));
    auto lease = acquire();
    const auto watcher = lease.get();
    ASSERT_TRUE(waitFor([&] { return watcher->state() == State::watching(); }));
    lease.reset();
    // Pending loop work is run before the clock moves, so the 19 seconds are counted from the
    // release.
    drain(io);
    clock.advance(std::chrono::seconds(19));
    drain(io);
    auto again = acquire();
    EXPECT_EQ(again.get(), watcher);
    EXPECT_EQ(again->rows().size(), 1u);
    EXPECT_EQ(again->state(), State::watching());
    EXPECT_FALSE(multiplexer->isLingering(key()));
    clock.advance(std::chrono::seconds(5)); // the cancelled linger never fires
    drain(io);
    EXPECT_TRUE(multiplexer->holds(key()));
    EXPECT_EQ(client->listCalls().size(), 1u);

    again.reset();
    drain(io);
    clock.advance(WatchMultiplexer::lingerDuration);
    ASSERT_TRUE(waitFor([&] { return !multiplexer->holds(key()); }));
    // The expired entry stops its watcher but does not clear it: whoever still holds the object
    // goes on seeing the last rows.
    EXPECT_EQ(watcher->state(), State::idle());
    EXPECT_EQ(watcher->rows().size(), 1u);
    client->queueTable(makeTable("9", {pod("shop", "a"), pod("shop", "b")}));
    auto fresh = acquire();
    EXPECT_NE(fresh.get(), watcher);
    ASSERT_TRUE(waitFor([&] { return fresh->rows().size() == 2; }));
    EXPECT_EQ(client->listCalls().size(), 2u);
}

TEST_F(WatchMultiplexerTest, StoppedWatcherIsRestartedOnAcquire)
{
    client->queueTable(makeTable("5", {}));
    auto watcher = acquire();
    watcher->stop();
    auto other = std::make_shared<ScriptedClient>();
    other->queueTable(makeTable("6", {}));
    // The entry is found by key alone, so the same watcher comes back although the client differs.
    // The restart lists through the client given here, which is why the second table is queued on
    // `other`.
    auto again = multiplexer->acquire(pods(), "shop", std::nullopt, std::nullopt, other);
    EXPECT_EQ(again.get(), watcher.get());
    ASSERT_TRUE(waitFor([&] { return other->listCalls().size() == 1; }))
        << int(again->state().kind()) << " " << client->listCalls().size() << " " << again->runGeneration();
}

TEST_F(WatchMultiplexerTest, ResetStopsEverythingAndForgetsIt)
{
    client->queueTable(makeTable("5", {pod("shop", "a")}));
    auto lease = acquire();
    const auto watcher = lease.get();
    auto nodesWatcher = acquire(nodes());
    ASSERT_TRUE(waitFor([&] { return watcher->state() == State::watching(); }));
    // Leaves one entry leased and one lingering, so the reset has to deal with both.
    nodesWatcher.reset();
    drain(io);
    int generationSignals = 0;
    multiplexer->generationChanged.connect([&] { ++generationSignals; });
    multiplexer->reset();
    EXPECT_EQ(multiplexer->generation(), 1);
    EXPECT_EQ(generationSignals, 1);
    EXPECT_EQ(multiplexer->entryCount(), 0u);
    EXPECT_EQ(watcher->state(), State::idle());
    EXPECT_FALSE(watcher->hasRunTask());
    EXPECT_EQ(watcher->rows().size(), 1u);
    lease.reset(); // not held any more: nothing happens
    EXPECT_EQ(multiplexer->entryCount(), 0u);
    clock.advance(std::chrono::seconds(30));
    drain(io);
    // The old lease was still held during the reset, yet the key now leads to a new watcher.
    EXPECT_NE(acquire().get(), watcher);
}

// A lease outliving its multiplexer lets go of nothing, and the watcher it holds has stopped.
TEST_F(WatchMultiplexerTest, TheMultiplexersDestructorStopsItsWatchersAndLeasesOutliveIt)
{
    client->queueTable(makeTable("5", {pod("shop", "a")}));
    auto lease = acquire();
    auto lingering = acquire(nodes());
    ASSERT_TRUE(waitFor([&] { return lease->state() == State::watching(); }));
    lingering.reset();
    // A weak reference shows whether the reset below really destroys the multiplexer; a lease or
    // linger owning it would keep this alive.
    std::weak_ptr<WatchMultiplexer> weak = multiplexer;
    multiplexer.reset();
    EXPECT_TRUE(weak.expired()); // neither the leases nor the linger keep it
    EXPECT_EQ(lease->state(), State::idle());
    EXPECT_FALSE(lease->isRunning());
    lease.reset();
    clock.advance(WatchMultiplexer::lingerDuration);
    drain(io);
    multiplexer = WatchMultiplexer::create(environment); // for the fixture's teardown
}

TEST_F(WatchMultiplexerTest, PaneSubscriptionRenewsAfterAReset)
{
    WatchPaneSubscription pane;
    int acquires = 0;
    auto acquireFn = [&] {
        ++acquires;
        return acquire();
    };
    pane.update(multiplexer->generation(), acquireFn);
    auto first = pane.watcher();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pane.generation(), 0);
    // The generation is still 0, so the pane keeps its lease and does not call acquireFn.
    pane.update(multiplexer->generation(), acquireFn);
    EXPECT_EQ(acquires, 1);

    multiplexer->reset();
    pane.update(multiplexer->generation(), acquireFn);
    EXPECT_EQ(acquires, 2);
    EXPECT_NE(pane.watcher(), first);
    EXPECT_EQ(pane.generation(), 1);
    EXPECT_EQ(multiplexer->referenceCount(key()), 1);

    auto held = pane.watcher();
    // Generation 2 asks for a renewal, but the empty lease gives nothing to switch to. The pane
    // keeps its watcher and stays at generation 1, so a later update with 2 still differs and can
    // try again.
    pane.update(2, [] { return WatchMultiplexer::Lease(); });
    EXPECT_EQ(pane.watcher(), held);
    EXPECT_EQ(pane.generation(), 1);

    pane.clear();
    EXPECT_EQ(pane.watcher(), nullptr);
    EXPECT_EQ(multiplexer->referenceCount(key()), 0);
    EXPECT_TRUE(multiplexer->isLingering(key()));
}

TEST_F(WatchMultiplexerTest, SwitchingToTheSameKeyNeverLingers)
{
    WatchPaneSubscription pane;
    auto acquireFn = [&] { return acquire(); };
    pane.update(0, acquireFn);
    // Without a generation the next update renews even though the number passed is 0 both times.
    // The new lease has the same key as the old one; a count of 1 afterwards shows that the old
    // one was let go.
    pane.setGeneration(std::nullopt); // the pane asks for a renewal
    pane.update(0, acquireFn);
    EXPECT_EQ(multiplexer->referenceCount(key()), 1);
    EXPECT_FALSE(multiplexer->isLingering(key()));
}

} // namespace

} // namespace dorvane::watch::multiplexertest
