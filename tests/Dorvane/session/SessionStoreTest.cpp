#include "Dorvane/session/SessionStore.h"

#include "tests/Dorvane/session/SessionTestSupport.h"

#include <gtest/gtest.h>

namespace {

using dorvane::ClusterSession;
using dorvane::SessionStore;
using Phase = ClusterSession::ConnectionPhase;

class SessionStoreTest : public dorvane::testing::SessionBench {};

TEST_F(SessionStoreTest, PublishesTheContextsAsReadAtCreation)
{
    server.writeKubeconfig(kubeconfig);
    SessionStore store(environment());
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
    EXPECT_EQ(first, second);
    EXPECT_EQ(store.entries().at("admin").refcount, 2);
    EXPECT_EQ(changes, 2);
    ASSERT_TRUE(runUntil([&] { return connected(*first); }));
    ASSERT_TRUE(runUntil([&] { return server.openWatches() >= 2; }));

    onMain([&] { store.release("admin"); });
    EXPECT_EQ(store.entries().at("admin").refcount, 1);
    EXPECT_EQ(first->phase(), Phase::connected());
    EXPECT_TRUE(first->dynamicClient());

    // The last release: torn down, removed, and nothing of it keeps running.
    std::weak_ptr<ClusterSession> weak = first;
    onMain([&] {
        first.reset();
        second.reset();
        store.release("admin");
    });
    EXPECT_TRUE(store.entries().empty());
    EXPECT_EQ(changes, 4);
    EXPECT_TRUE(runUntil([&] { return weak.expired(); }));
    EXPECT_TRUE(runUntil([&] { return server.openWatches() == 0; }));

    // Releases without a holder change nothing and tell nobody.
    onMain([&] { store.release("admin"); });
    onMain([&] { store.release("never-acquired"); });
    EXPECT_EQ(changes, 4);

    // A new holder gets a fresh session.
    auto fresh = store.acquire("admin");
    EXPECT_EQ(fresh->phase(), Phase::loadingConfig());
    ASSERT_TRUE(runUntil([&] { return connected(*fresh); }));
    onMain([&] {
        fresh.reset();
        store.release("admin");
    });
    EXPECT_TRUE(runUntil([&] { return server.openWatches() == 0; }));
}

TEST_F(SessionStoreTest, NoTaskOfATornDownSessionKeepsRunning)
{
    server.writeKubeconfig(kubeconfig);
    SessionStore store(environment());
    auto session = store.acquire("admin");
    ASSERT_TRUE(runUntil([&] { return connected(*session); }));
    ASSERT_GT(session->runningTaskCount(), 0u); // at least the definition watch

    onMain([&] { store.release("admin"); });
    EXPECT_TRUE(runUntil([&] { return session->runningTaskCount() == 0; }));
    EXPECT_TRUE(runUntil([&] { return server.openWatches() == 0; }));
    EXPECT_FALSE(session->configWatcher());
    EXPECT_FALSE(session->podWatcher().consumeTask());
    EXPECT_EQ(session->watchMultiplexer().entryCount(), 0u);

    // Nothing asks the server anything any more.
    server.clearRequests();
    runFor(std::chrono::milliseconds(1500));
    EXPECT_TRUE(server.requests().empty());
    onMain([&] { session.reset(); });
}

TEST_F(SessionStoreTest, AnUnreadableKubeconfigStillGivesSessionsThatReportIt)
{
    SessionStore store(environment());
    auto session = store.acquire("admin");
    EXPECT_TRUE(runUntil([&] { return !session->isReadingKubeConfig(); }));
    EXPECT_EQ(session->phase(), Phase::failed("No kubeconfig found at " + kubeconfig.string()));
    session.reset();
    onMain([&] { store.release("admin"); });
    EXPECT_TRUE(store.entries().empty());
}

} // namespace
