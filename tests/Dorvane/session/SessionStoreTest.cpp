#include "Dorvane/session/SessionStore.h"

#include "tests/Dorvane/session/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dorvane::ClusterSession;
using dorvane::SessionStore;
using Phase = ClusterSession::ConnectionPhase;

class SessionStoreTest : public dorvane::testing::SessionBench {};

TEST_F(SessionStoreTest, PublishesTheContextsAsReadAtCreation)
{
    server.writeKubeconfig(kubeconfig);
    SessionStore store(environment());
    int announced = 0;
    auto counting = store.contextsChanged.connect([&] { ++announced; });
    // The file is read elsewhere: the constructor returns before anything is known.
    EXPECT_FALSE(store.hasReadContexts());
    EXPECT_TRUE(store.knownContexts().empty());
    ASSERT_TRUE(runUntil([&] { return store.hasReadContexts(); }));
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(store.defaultContext(), "admin");
    std::vector<std::string> names;
    for (const auto& entry : store.knownContexts())
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"admin", "basic", "closed", "restricted", "token"}));

    // Later edits are the sessions' business, not the store's.
    writeKubeconfig(editedKubeconfig("current-context: admin", "current-context: token"));
    EXPECT_EQ(store.defaultContext(), "admin");
}

TEST_F(SessionStoreTest, TheDefaultContextFollowsTheFileAsWritten)
{
    struct Case {
        const char* name;
        std::optional<std::string> text; // none: no file
        std::optional<std::string> defaultContext;
        std::size_t known;
    };
    const std::string contexts = "contexts:\n- name: zeta\n  context: {cluster: c, user: u}\n"
                                 "- name: Alpha\n  context: {cluster: c, user: u}\n";
    for (const auto& c : std::vector<Case>{
             {"no file", std::nullopt, std::nullopt, 0},
             {"unreadable", std::string("contexts: [unclosed\n"), std::nullopt, 0},
             {"no current context", contexts, std::string("Alpha"), 2},
             {"unlisted current context", "current-context: gone\n" + contexts, std::string("gone"), 2},
         }) {
        std::filesystem::remove(kubeconfig);
        if (c.text)
            writeKubeconfig(*c.text);
        SessionStore store(environment());
        ASSERT_TRUE(runUntil([&] { return store.hasReadContexts(); })) << c.name;
        EXPECT_EQ(store.defaultContext(), c.defaultContext) << c.name;
        EXPECT_EQ(store.knownContexts().size(), c.known) << c.name;
    }
}

TEST_F(SessionStoreTest, HoldersShareOneSessionAndTheLastReleaseEndsIt)
{
    server.writeKubeconfig(kubeconfig);
    SessionStore store(environment());
    int changes = 0;
    auto counting = store.entriesChanged.connect([&] { ++changes; });

    auto first = store.acquire("admin");
    EXPECT_EQ(first->phase(), Phase::loadingConfig()); // started before acquire returns, read elsewhere
    auto second = store.acquire("admin");
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(store.entries().at("admin").refcount, 2);
    EXPECT_EQ(changes, 2);
    ASSERT_TRUE(runUntil([&] { return connected(*first); }));
    ASSERT_TRUE(runUntil([&] { return server.openWatches() >= 2; }));

    std::shared_ptr<ClusterSession> session = first.get();
    onMain([&] { second.reset(); });
    EXPECT_EQ(store.entries().at("admin").refcount, 1);
    EXPECT_EQ(session->phase(), Phase::connected());
    EXPECT_TRUE(session->dynamicClient());

    // Moved, a lease is still one holder; emptied or moved from, it lets go of nothing.
    onMain([&] {
        auto moved = std::move(first);
        first.reset();
        second.reset();
        EXPECT_EQ(store.entries().at("admin").refcount, 1);
        first = std::move(moved);
    });
    EXPECT_EQ(changes, 3);

    // The last holder lets go: torn down, removed, and nothing of it keeps running.
    std::weak_ptr<ClusterSession> weak = session;
    onMain([&] {
        session.reset();
        first.reset();
    });
    EXPECT_TRUE(store.entries().empty());
    EXPECT_EQ(changes, 4);
    EXPECT_TRUE(runUntil([&] { return weak.expired(); }));
    EXPECT_TRUE(runUntil([&] { return server.openWatches() == 0; }));

    // A new holder gets a fresh session.
    auto fresh = store.acquire("admin");
    EXPECT_EQ(fresh->phase(), Phase::loadingConfig());
    ASSERT_TRUE(runUntil([&] { return connected(*fresh); }));
    onMain([&] { fresh.reset(); });
    EXPECT_TRUE(runUntil([&] { return server.openWatches() == 0; }));
}

TEST_F(SessionStoreTest, NoTaskOfATornDownSessionKeepsRunning)
{
    server.writeKubeconfig(kubeconfig);
    SessionStore store(environment());
    auto lease = store.acquire("admin");
    auto session = lease.get();
    ASSERT_TRUE(runUntil([&] { return connected(*session); }));
    ASSERT_GT(session->runningTaskCount(), 0u); // at least the definition watch

    onMain([&] { lease.reset(); });
    EXPECT_TRUE(runUntil([&] { return session->runningTaskCount() == 0; }));
    EXPECT_TRUE(runUntil([&] { return server.openWatches() == 0; }));
    EXPECT_FALSE(session->configWatcher());
    EXPECT_FALSE(session->podWatcher().consumeTask());
    EXPECT_EQ(session->watchMultiplexer().entryCount(), 0u);

    // Nothing asks the server anything any more. A request sent before the teardown, still on its
    // way through the server, is recorded before its connection's end is seen.
    EXPECT_TRUE(runUntil([&] { return server.openConnections() == 0; }));
    server.clearRequests();
    runFor(std::chrono::milliseconds(1500));
    std::string late;
    for (const auto& request : server.requests())
        late += " " + request.method + " " + request.path;
    EXPECT_EQ(late, "");
    onMain([&] { session.reset(); });
}

// The store goes first (the application quits with windows open): it tears its sessions down, and
// the leases still out there let go of nothing.
TEST_F(SessionStoreTest, AStoreThatGoesTearsDownWhatIsStillHeld)
{
    server.writeKubeconfig(kubeconfig);
    auto store = std::make_unique<SessionStore>(environment());
    auto lease = store->acquire("admin");
    ASSERT_TRUE(runUntil([&] { return connected(*lease); }));
    ASSERT_TRUE(runUntil([&] { return server.openWatches() >= 2; }));

    onMain([&] { store.reset(); });
    EXPECT_TRUE(runUntil([&] { return lease->runningTaskCount() == 0 && server.openWatches() == 0; }));
    EXPECT_FALSE(lease->dynamicClient());
    onMain([&] { lease.reset(); });
}

TEST_F(SessionStoreTest, AStoreGoneBeforeItsReadEndsIsNotTouched)
{
    server.writeKubeconfig(kubeconfig);
    onMain([&] { SessionStore store(environment()); });
    runFor(std::chrono::milliseconds(200)); // the read's completion, if it resumed, would hit freed memory
}

TEST_F(SessionStoreTest, AnUnreadableKubeconfigStillGivesSessionsThatReportIt)
{
    SessionStore store(environment());
    auto lease = store.acquire("admin");
    EXPECT_TRUE(runUntil([&] { return !lease->isReadingKubeConfig(); }));
    EXPECT_EQ(lease->phase(), Phase::failed("No kubeconfig found at " + kubeconfig.string()));
    onMain([&] { lease.reset(); });
    EXPECT_TRUE(store.entries().empty());
}

} // namespace
