/*
 * Checks which namespace, kind, selectors, favourites and safety level a session works with, and
 * how they are stored and turned into watches. Choices are written to defaults under keys that end
 * in the context name, so a later session on the same context finds them while another context
 * does not. Together the choices decide whether pods come from the pod watcher or a watcher of the
 * multiplexer. Opening an object or an owner reference changes kind and scope in one step and
 * leaves a pending row or name for selection.
 */
#include "Dorvane/session/ClusterSession.h"

#include "tests/Dorvane/session/SessionTestSupport.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

namespace {

using dorvane::ClusterSession;
using dorvane::SafetyLevel;
using Scope = ClusterSession::NamespaceScope;
using Pending = ClusterSession::PendingNameSelection;
using namespace std::chrono_literals;

// Shares one mock server and one set of defaults among the sessions a test makes in turn, which is
// how stored choices pass from one to the next.
class ClusterSessionScopeTest : public dorvane::testing::SessionBench {
protected:
    // The file exists before any session is made, so a load can bind at once instead of waiting
    // for the watcher.
    ClusterSessionScopeTest() { server.writeKubeconfig(kubeconfig); }

    std::shared_ptr<ClusterSession> connectedSession(const std::string& context)
    {
        auto session = newSession();
        load(*session, context);
        // A fatal assertion cannot be used in a function that returns a value. After a timeout the
        // session is still returned, with its phase text in the failure message.
        EXPECT_TRUE(runUntil([&] { return connected(*session); })) << session->phase().message();
        return session;
    }

    dorvane::client::ResourceKind served(const ClusterSession& session, const std::string& id)
    {
        auto kind = session.kind(id);
        EXPECT_TRUE(kind) << id;
        // For an unknown id the test goes on with an empty kind, after the failure has been
        // recorded.
        return kind.value_or(dorvane::client::ResourceKind{});
    }

    // The marker tells a key that was never written from one that holds an empty text.
    std::string stored(const std::string& key) const { return defaults->textValue(key, "<absent>"); }
};

// Changes all choices under admin, looks at token for the untouched starting values, and then
// makes a fresh session on admin. That one can know the choices only from the defaults.
TEST_F(ClusterSessionScopeTest, ChoicesArePersistedAndRestoredPerContext)
{
    auto admin = connectedSession("admin");
    onMain([&] { admin->selectNamespace(Scope::named("kube-system")); });
    onMain([&] { admin->selectKind(served(*admin, "configmaps")); });
    onMain([&] { admin->toggleFavorite(served(*admin, "deployments.apps")); });
    onMain([&] { admin->toggleFavorite(served(*admin, "services")); });
    onMain([&] { admin->setSafetyLevel(SafetyLevel::relaxed); });
    finish(admin);

    // Another context keeps its own choices.
    auto token = connectedSession("token");
    EXPECT_EQ(token->namespaceScope(), Scope::named("default"));
    EXPECT_EQ(token->selectedKind()->id(), "pods");
    EXPECT_TRUE(token->favoriteKindIDs().empty());
    EXPECT_EQ(token->safetyLevel(), SafetyLevel::guarded);
    finish(token);

    auto again = connectedSession("admin");
    EXPECT_EQ(again->namespaceScope(), Scope::named("kube-system"));
    EXPECT_EQ(again->selectedKind()->id(), "configmaps");
    EXPECT_EQ(again->favoriteKindIDs(), (std::vector<std::string>{"deployments.apps", "services"}));
    // The ids are stored, but the kinds themselves are looked up in what the server serves, so
    // this needs the connection.
    ASSERT_EQ(again->favoriteKinds().size(), 2u);
    EXPECT_EQ(again->favoriteKinds().front().kind, "Deployment");
    EXPECT_EQ(again->safetyLevel(), SafetyLevel::relaxed);
    EXPECT_EQ(stored("dorvane.safetyLevel.admin"), "relaxed");
    ASSERT_TRUE(again->activeMainWatcher());
    // The restored namespace must reach the watch too, not just the selection.
    EXPECT_EQ(again->activeMainWatcher()->namespaceName(), "kube-system");
    finish(again);
}

// The level is taken from the context's own key, then from the general default. The value
// "Guarded" is not recognised, so the session falls through to "relaxed"; guarded here would mean
// that letter case had been ignored.
TEST_F(ClusterSessionScopeTest, ADefaultSafetyLevelAppliesToContextsWithoutOne)
{
    defaults->set("dorvane.defaultSafetyLevel", "relaxed");
    defaults->set("dorvane.safetyLevel.token", "Guarded"); // letter case differs: not a level
    auto session = newSession();
    load(*session, std::string("token"));
    EXPECT_EQ(session->safetyLevel(), SafetyLevel::relaxed);
    // Writing even an equal level replaces the unusable text in the context's own key, so the
    // choice no longer depends on the general default.
    session->setSafetyLevel(SafetyLevel::relaxed); // unchanged, still written
    EXPECT_EQ(stored("dorvane.safetyLevel.token"), "relaxed");
    finish(session);
}

// Pods in one named namespace without selectors use the pod watcher. A selector or all namespaces
// moves them to a watcher of the multiplexer, and only one of the two may run at a time.
TEST_F(ClusterSessionScopeTest, TheMainWatchMovesBetweenThePodWatcherAndTheMultiplexer)
{
    auto session = connectedSession("admin");
    ASSERT_TRUE(session->usesPodWatcher());
    ASSERT_TRUE(runUntil([&] { return session->podWatcher().consumeTask().has_value(); }));

    // A label selector moves the pods to a shared watcher and stops the pod watcher.
    onMain([&] { session->applySelectors(std::string("  app=web\t"), std::string(" \t ")); });
    EXPECT_EQ(session->labelSelector(), "app=web");
    EXPECT_EQ(session->fieldSelector(), std::nullopt);
    EXPECT_FALSE(session->usesPodWatcher());
    EXPECT_FALSE(session->podWatcher().consumeTask());
    EXPECT_EQ(session->podWatcher().state(), dorvane::PodWatcher::State::idle());
    ASSERT_TRUE(session->activeMainWatcher());
    const auto watcher = session->activeMainWatcher();
    EXPECT_EQ(session->resourceWatcher(), watcher);
    EXPECT_EQ(watcher->labelSelector(), "app=web");

    // Equal after trimming: nothing restarts. The same kind again: the same watcher.
    int restarts = 0;
    auto counting = session->activeMainWatcherChanged.connect([&] { ++restarts; });
    onMain([&] { session->applySelectors(std::string("app=web "), std::nullopt); });
    EXPECT_EQ(restarts, 0);
    onMain([&] { session->selectKind(*session->selectedKind()); });
    // Selecting the same kind does start the main watch again, but under the same key, so the
    // multiplexer hands back the watcher it already has.
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(session->activeMainWatcher(), watcher);
    // One reference must be left after the restart: a second would keep the watcher running after
    // the session had moved on. The key has to name the same namespace and trimmed selector as the
    // session.
    EXPECT_EQ(session->watchMultiplexer().referenceCount(dorvane::watch::WatchMultiplexer::keyFor(
                  *session->selectedKind(), std::string("default"), std::string("app=web"), std::nullopt)),
              1);

    // All namespaces is stored as "*"; selecting it again changes nothing.
    onMain([&] { session->applySelectors(std::nullopt, std::nullopt); });
    EXPECT_TRUE(session->usesPodWatcher());
    EXPECT_FALSE(session->activeMainWatcher());
    onMain([&] { session->selectNamespace(Scope::all()); });
    EXPECT_EQ(stored("dorvane.selectedNamespace.admin"), "*");
    ASSERT_TRUE(session->activeMainWatcher());
    const auto all = session->activeMainWatcher();
    onMain([&] { session->selectNamespace(Scope::all()); });
    EXPECT_EQ(session->activeMainWatcher(), all);
    finish(session);
}

// Opens objects in four situations. The scope changes only when a namespaced object lies outside
// it, and each successful call replaces the pending row and name of the one before.
TEST_F(ClusterSessionScopeTest, OpenObjectSwitchesTheScopeOnlyWhereItMust)
{
    auto session = connectedSession("admin");
    ASSERT_EQ(session->namespaceScope(), Scope::named("default"));

    // A namespaced kind in another namespace switches the scope.
    onMain([&] { session->openObject("configmaps", std::string("kube-system"), std::string("uid-1"), std::string("settings")); });
    EXPECT_EQ(session->namespaceScope(), Scope::named("kube-system"));
    EXPECT_EQ(session->selectedKind()->id(), "configmaps");
    EXPECT_EQ(session->pendingRowSelection(), "uid-1");
    EXPECT_EQ(session->pendingNameSelection(), (Pending{"settings", std::string("kube-system")}));

    // Under all namespaces the scope stays.
    onMain([&] { session->selectNamespace(Scope::all()); });
    onMain([&] { session->openObject("secrets", std::string("default"), std::nullopt, std::string("token")); });
    EXPECT_EQ(session->namespaceScope(), Scope::all());
    // The earlier "uid-1" is cleared, since a row left from another kind could never match.
    EXPECT_EQ(session->pendingRowSelection(), std::nullopt);

    // A cluster-scoped kind records the name without a namespace.
    onMain([&] { session->openObject("nodes", std::string("default"), std::nullopt, std::string("node-1")); });
    // The namespace that was passed is dropped, because a node has none.
    EXPECT_EQ(session->pendingNameSelection(), (Pending{"node-1", std::nullopt}));
    EXPECT_EQ(session->selectedKind()->id(), "nodes");

    // A kind that is not served changes nothing.
    onMain([&] { session->openObject("widgets.example.com", std::string("default"), std::string("x"), std::string("y")); });
    EXPECT_EQ(session->selectedKind()->id(), "nodes");
    EXPECT_EQ(session->pendingNameSelection(), (Pending{"node-1", std::nullopt}));
    finish(session);
}

// An owner is found by kind and by the group in its apiVersion: "apps/v1" gives group apps and so
// replicasets.apps.
TEST_F(ClusterSessionScopeTest, OpenReferenceFindsTheOwnersKindByGroup)
{
    auto session = connectedSession("admin");
    dorvane::kube::OwnerReference owner{"apps/v1", "ReplicaSet", "web-5d9", "rs-uid", true, true};
    onMain([&] { session->openReference(owner); });
    EXPECT_EQ(session->selectedKind()->id(), "replicasets.apps");
    EXPECT_EQ(session->pendingRowSelection(), "rs-uid");
    EXPECT_EQ(session->namespaceScope(), Scope::named("default"));

    // The kind name is right in all three, but the group is not: another group, a malformed text,
    // and the core group, which has no slash. None may fall back to the ReplicaSet of apps, and
    // the earlier selection must stay.
    for (const char* apiVersion : {"example.com/v1", "//", "v1"}) {
        dorvane::kube::OwnerReference other{apiVersion, "ReplicaSet", "x", "other-uid", std::nullopt, std::nullopt};
        onMain([&] { session->openReference(other); });
        EXPECT_EQ(session->pendingRowSelection(), "rs-uid") << apiVersion;
        EXPECT_EQ(session->selectedKind()->id(), "replicasets.apps") << apiVersion;
    }
    finish(session);
}

// Without a bound context there is no name to store choices under. They take effect in the
// session, but neither a key nor a watch may come of them.
TEST_F(ClusterSessionScopeTest, ChoicesBeforeABindStayInMemory)
{
    auto session = newSession();
    dorvane::client::ResourceKind deployments{"apps", "v1", "deployments", "Deployment", "deployment", true, {}, {}, {}};
    onMain([&] { session->toggleFavorite(deployments); });
    onMain([&] { session->setSafetyLevel(SafetyLevel::relaxed); });
    onMain([&] { session->selectNamespace(Scope::named("default")); });
    session->selectKind(deployments); // no client: nothing starts
    EXPECT_EQ(session->favoriteKindIDs(), std::vector<std::string>{"deployments.apps"});
    EXPECT_FALSE(session->activeMainWatcher());
    EXPECT_FALSE(session->accessRulesTask());
    EXPECT_FALSE(defaults->contains("dorvane.favorites.admin"));
    EXPECT_FALSE(defaults->contains("dorvane.safetyLevel.admin"));

    // A second toggle removes the favourite again; a third puts it back for the move below.
    onMain([&] { session->toggleFavorite(deployments); });
    EXPECT_TRUE(session->favoriteKindIDs().empty());
    onMain([&] { session->toggleFavorite(deployments); });
    onMain([&] { session->toggleFavorite({"", "v1", "pods", "Pod", "pod", true, {}, {}, {}}); });
    // The target counts positions before the item is taken out. From deployments.apps, pods the
    // item at 0 goes to 2, which is the end, and gives pods, deployments.apps.
    onMain([&] { session->moveFavorites({0}, 2); });
    EXPECT_EQ(session->favoriteKindIDs(), (std::vector<std::string>{"pods", "deployments.apps"}));
    finish(session);
}

} // namespace
