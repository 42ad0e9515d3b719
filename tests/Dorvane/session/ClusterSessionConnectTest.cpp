/*
 * Drives a cluster session through connecting to a test API server and checks what it publishes,
 * stores and watches afterwards. Loading a context lists the namespaces, settles the namespace
 * scope, discovers the served kinds and then starts the watchers, and the tests break single steps
 * with server faults or edited settings. Much of this happens after the connected phase is
 * reached, so later state is waited for with runUntil instead of being read at once. Tests end a
 * session with finish() while the server and the io_context still exist.
 */
#include "Dorvane/session/ClusterSession.h"

#include "Platform/kube/models/NamespaceList.h"
#include "tests/Dorvane/session/SessionTestSupport.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using dorvane::ClusterSession;
using Phase = ClusterSession::ConnectionPhase;
using Scope = ClusterSession::NamespaceScope;
using namespace std::chrono_literals;

// The name is pasted into the JSON text without escaping, so it must not contain quotes or
// backslashes.
boost::json::object namespaceObject(const std::string& name)
{
    return boost::json::parse(R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":")" + name + R"("}})")
        .as_object();
}

// Both names go into the text unescaped, as in namespaceObject.
boost::json::object podObject(const std::string& namespaceName, const std::string& name)
{
    return boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":")" + name +
                              R"(","namespace":")" + namespaceName +
                              R"("},"spec":{"containers":[{"name":"app","image":"nginx"}]}})")
        .as_object();
}

// A null result means the watcher does not hold the pod at this moment, which makes this usable as
// a condition to wait on.
bool lists(const dorvane::PodWatcher& pods, const std::string& name) { return pods.pod(name) != nullptr; }

class ClusterSessionConnectTest : public dorvane::testing::SessionBench {
protected:
    ClusterSessionConnectTest() { server.writeKubeconfig(kubeconfig); }

    std::shared_ptr<ClusterSession> connectedSession(const std::string& context)
    {
        // The wait ends on completed discovery or on a failed phase, so tests of failures can use
        // it too, and a caller that needs a connection must check connected() itself. EXPECT is
        // used because ASSERT cannot appear in a function that returns a value.
        auto session = newSession();
        load(*session, context);
        EXPECT_TRUE(runUntil([&] { return session->discoveryComplete() || session->phase().kind() == Phase::Case::failed; }));
        return session;
    }

    // The marker makes a missing key visible in a failed comparison, where an empty text could be
    // taken for a stored value.
    std::string stored(const std::string& key) const { return defaults->textValue(key, "<absent>"); }
};

TEST_F(ClusterSessionConnectTest, ConnectsListsNamespacesDiscoversAndWatchesPods)
{
    // Seeded before connecting, so that the first namespace list already holds "team-b". "team-c"
    // further down is added later to exercise the watch.
    server.seed(namespaceObject("team-b"));
    server.seed(podObject("default", "web-1"));
    auto session = connectedSession("admin");
    ASSERT_TRUE(connected(*session)) << session->phase().message();

    const auto& names = session->listedNamespaces();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_NE(std::find(names.begin(), names.end(), "team-b"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "kube-system"), names.end());
    EXPECT_FALSE(session->namespaceDiscoveryError());
    EXPECT_FALSE(session->discoveryError());

    // The scope falls to "default" (no stored choice, no context namespace) and is stored.
    EXPECT_EQ(session->namespaceScope(), Scope::named("default"));
    // The namespace and the kind are stored under keys ending in the context name, so each context
    // has its own choice. The selected context itself has a single key.
    EXPECT_EQ(stored("dorvane.selectedNamespace.admin"), "default");
    EXPECT_EQ(stored("dorvane.selectedContext"), "admin");

    EXPECT_FALSE(session->catalog().empty());
    EXPECT_TRUE(session->navigator());
    ASSERT_TRUE(session->lastDiscoveryDuration());
    ASSERT_TRUE(session->selectedKind());
    EXPECT_EQ(session->selectedKind()->id(), "pods");
    EXPECT_EQ(*session->selectedKind(), *session->kind("pods")); // the catalogue's own kind
    EXPECT_EQ(stored("dorvane.selectedKind.admin"), "pods");
    // Pods in one named namespace are served by the pod watcher, so there is no main watcher. The
    // test with all namespaces below expects the reverse.
    EXPECT_TRUE(session->usesPodWatcher());
    EXPECT_FALSE(session->activeMainWatcher());
    EXPECT_TRUE(session->client());
    EXPECT_TRUE(session->clientConfig());
    EXPECT_TRUE(session->crdWatchTask());

    ASSERT_TRUE(runUntil([&] { return lists(session->podWatcher(), "web-1"); }));
    EXPECT_EQ(session->podWatcher().namespaceName(), "default");
    ASSERT_TRUE(session->namespaceWatcher());
    // The watcher exists before it has received anything, so its rows are awaited before the names
    // are read.
    ASSERT_TRUE(runUntil([&] { return !session->namespaceWatcher()->rows().empty(); }));
    const auto live = session->namespaceNames();
    EXPECT_NE(std::find(live.begin(), live.end(), "team-b"), live.end());
    ASSERT_TRUE(runUntil([&] { return session->metrics().available().has_value(); }));
    // The access review for the chosen namespace also ends some time after connecting, and its
    // entry in the stored rules is the sign that it has.
    ASSERT_TRUE(runUntil([&] { return session->access().rulesByNamespace().count("default") == 1; }));

    // The live namespace list follows the server.
    server.seed(namespaceObject("team-c"));
    EXPECT_TRUE(runUntil([&] {
        const auto now = session->namespaceNames();
        return std::find(now.begin(), now.end(), "team-c") != now.end();
    }));
    finish(session);
}

TEST_F(ClusterSessionConnectTest, TheTypedClientReadsOnItsOwnThread)
{
    auto session = connectedSession("admin");
    ASSERT_TRUE(connected(*session));
    // This is a copy of the session's client, which keeps it usable after finish(). That it then
    // reports being shut down shows that the copy shares its state with the session's own client.
    auto typed = *session->client();
    std::optional<dorvane::kube::NamespaceList> list;
    // The exception is ignored, and after a failed read the handler is given a default-made list.
    // It is therefore the comparison of sizes below, not the wait, that checks the read.
    boost::asio::co_spawn(io, typed.getDecoded<dorvane::kube::NamespaceList>("/api/v1/namespaces"),
                          [&](std::exception_ptr, dorvane::kube::NamespaceList value) { list = std::move(value); });
    ASSERT_TRUE(runUntil([&] { return list.has_value(); }));
    EXPECT_EQ(list->items.size(), session->listedNamespaces().size());

    finish(session);
    EXPECT_TRUE(typed.isShutDown());
}

TEST_F(ClusterSessionConnectTest, ARefusedNamespaceListBrowsesOneNamespace)
{
    struct Case {
        const char* context;
        std::optional<std::string> contextNamespace; // written into the kubeconfig
        std::optional<std::string> storedNamespace;
        const char* browsed;
    };
    // The rows fix an order of choice: the context's own namespace, then a stored name, then
    // "default". A stored "*" never counts here, since all namespaces cannot be browsed when
    // listing them is refused; with "team-a" in the context it gives "team-a", and with nothing
    // there it gives "default".
    for (const auto& c : std::vector<Case>{
             {"token", "team-a", "*", "team-a"},
             {"token", "team-a", "kube-system", "team-a"}, // the context's own namespace wins
             {"basic", std::nullopt, "kube-system", "kube-system"},
             {"basic", std::nullopt, std::nullopt, "default"},
             {"basic", std::nullopt, "*", "default"},
         }) {
        SCOPED_TRACE(std::string(c.context) + " " + c.browsed);
        // Written afresh in every pass, because the edit below looks for the original "namespace:
        // default" and must not find the text left by an earlier pass.
        server.writeKubeconfig(kubeconfig);
        // The user line is part of the searched text so that the edit lands in the context of that
        // user and not in another one with the same namespace.
        if (c.contextNamespace)
            writeKubeconfig(editedKubeconfig("user: " + server.credentials().tokenUser + "\n    namespace: default",
                                             "user: " + server.credentials().tokenUser +
                                                 "\n    namespace: " + *c.contextNamespace));
        const std::string key = std::string("dorvane.selectedNamespace.") + c.context;
        // The session writes its choice back under this key, so a pass without a stored value has
        // to remove it. Otherwise the fourth row would find the "kube-system" stored by the third
        // and browse that instead of "default".
        if (c.storedNamespace)
            defaults->set(key, boost::json::string(*c.storedNamespace));
        else
            defaults->remove(key);
        server.setFault("/api/v1/namespaces",
                        kubetest::Fault::withStatus(403, R"({"kind":"Status","apiVersion":"v1","status":"Failure",
                            "message":"namespaces is forbidden","reason":"Forbidden","code":403})"));

        auto session = connectedSession(c.context);
        ASSERT_TRUE(connected(*session)) << session->phase().message();
        EXPECT_EQ(session->namespaceDiscoveryError(), "Namespace discovery is denied; browsing the configured namespace.");
        // The list holds just the browsed namespace, and there is no namespace watcher to extend
        // it, yet discovery of kinds goes on as usual.
        EXPECT_EQ(session->listedNamespaces(), std::vector<std::string>{c.browsed});
        EXPECT_EQ(session->namespaceScope(), Scope::named(c.browsed));
        EXPECT_EQ(stored(key), c.browsed);
        EXPECT_FALSE(session->namespaceWatcher());
        EXPECT_FALSE(session->catalog().empty());
        EXPECT_TRUE(session->dynamicClient());
        finish(session);
        server.clearFaults();
    }
}

// Contrast with the 403 above: a 401 does not fall back to one namespace but ends the connection
// attempt. The phase message joins the status and the body, giving "HTTP 401: Unauthorized".
TEST_F(ClusterSessionConnectTest, AnotherNamespaceListFailureFailsThePhaseAndPublishesNothing)
{
    server.setFault("/api/v1/namespaces", kubetest::Fault::withStatus(401, "Unauthorized"));
    auto session = connectedSession("admin");
    EXPECT_EQ(session->phase(), Phase::failed("HTTP 401: Unauthorized"));
    EXPECT_FALSE(session->dynamicClient());
    EXPECT_FALSE(session->client());
    EXPECT_FALSE(session->clientConfig());
    EXPECT_TRUE(session->listedNamespaces().empty());
    EXPECT_FALSE(session->discoveryComplete());
    EXPECT_FALSE(session->metricsDetectTask());
    finish(session);
}

TEST_F(ClusterSessionConnectTest, AContextThatCannotBeConfiguredFails)
{
    // The entry is added as plain text, so it is a context only while the contexts are the last
    // list in the kubeconfig.
    writeKubeconfig(kubeconfigText() + "- name: lost\n  context:\n    cluster: nowhere\n    user: nobody\n");
    auto session = connectedSession("lost");
    EXPECT_EQ(session->phase().kind(), Phase::Case::failed);
    EXPECT_FALSE(session->phase().message().empty());
    EXPECT_FALSE(session->dynamicClient());
    // The failure comes from building the configuration, before a single request is sent.
    EXPECT_TRUE(server.requests().empty());
    finish(session);
}

TEST_F(ClusterSessionConnectTest, AFailedDiscoveryStillBrowsesPods)
{
    server.seed(podObject("default", "api-1"));
    // Both discovery roots fail, but the namespace list is served, so the session still connects
    // and records the failure separately in discoveryError().
    for (const char* root : {"/api", "/apis"})
        server.setFault(root, kubetest::Fault::withStatus(500, "discovery is down"));
    // A stored kind can only be looked up in a catalogue. With an empty one the session takes its
    // built-in pods, and "pods" replaces this value in the settings.
    defaults->set("dorvane.selectedKind.admin", "deployments.apps");

    auto session = connectedSession("admin");
    ASSERT_TRUE(connected(*session)) << session->phase().message();
    ASSERT_TRUE(session->discoveryError());
    EXPECT_NE(session->discoveryError()->find("discovery is down"), std::string::npos) << *session->discoveryError();
    EXPECT_TRUE(session->catalog().empty());
    EXPECT_FALSE(session->navigator());
    EXPECT_FALSE(session->crdWatchTask());
    EXPECT_FALSE(session->namespaceWatcher());
    EXPECT_EQ(session->selectedKind(), ClusterSession::builtInPods());
    EXPECT_EQ(stored("dorvane.selectedKind.admin"), "pods");
    EXPECT_TRUE(runUntil([&] { return lists(session->podWatcher(), "api-1"); }));
    finish(session);
}

TEST_F(ClusterSessionConnectTest, AStoredKindThatIsNotServedRestoresPods)
{
    // Discovery works here, so the fallback is the pods kind from the catalogue and not the
    // built-in one used when discovery fails.
    defaults->set("dorvane.selectedKind.admin", "widgets.example.com");
    auto session = connectedSession("admin");
    ASSERT_TRUE(connected(*session));
    ASSERT_TRUE(session->selectedKind());
    EXPECT_EQ(session->selectedKind()->id(), "pods");
    EXPECT_EQ(*session->selectedKind(), *session->kind("pods")); // the catalogue's own kind
    finish(session);
}

TEST_F(ClusterSessionConnectTest, AStoredAllNamespacesIsRestoredWithoutWriting)
{
    defaults->set("dorvane.selectedNamespace.admin", "*");
    auto session = connectedSession("admin");
    ASSERT_TRUE(connected(*session));
    EXPECT_EQ(session->namespaceScope(), Scope::all());
    EXPECT_EQ(stored("dorvane.selectedNamespace.admin"), "*");
    EXPECT_FALSE(session->usesPodWatcher());
    ASSERT_TRUE(session->activeMainWatcher());
    EXPECT_EQ(session->resourceWatcher(), session->activeMainWatcher());
    // An absent namespace name stands for all namespaces, matching the "*" that was stored.
    EXPECT_EQ(session->activeMainWatcher()->namespaceName(), std::nullopt);
    finish(session);
}

TEST_F(ClusterSessionConnectTest, ADefinitionChangeRefreshesTheCatalogueOnce)
{
    // The refresh's wait holds until the test lets it go, so the whole burst lands inside it.
    struct Gate {
        std::vector<ClusterSession::Duration> waits;
        bool open = false;
    };
    // Shared by the test and the sleep function, so the test can read the waits and open the gate
    // while the session is sleeping.
    auto gate = std::make_shared<Gate>();
    auto environment = this->environment();
    // Records the requested duration but does not wait for it. The coroutine checks the gate every
    // 2 ms, so the refresh goes on only when the test opens it, however slow the machine is.
    environment.sleep = [gate](ClusterSession::Duration duration) -> boost::asio::awaitable<void> {
        gate->waits.push_back(duration);
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
        while (!gate->open) {
            timer.expires_after(2ms);
            co_await timer.async_wait(boost::asio::use_awaitable);
        }
    };
    // connectedSession() is not used, because it takes its session from newSession() and offers no
    // way to pass this environment.
    auto session = ClusterSession::create(environment);
    load(*session, std::string("admin"));
    ASSERT_TRUE(runUntil([&] { return connected(*session); }));
    // All three watches must be open before the definitions are seeded, so that these arrive as
    // changes and not as part of the connecting itself.
    ASSERT_TRUE(runUntil([&] { return server.openWatches() >= 3; })); // pods, namespaces, definitions
    // Drops the requests made while connecting, so that the count of "/apis" at the end covers the
    // refresh alone.
    server.clearRequests();

    // Builds a definition named plural.group, as Kubernetes requires. For "widgets" this gives the
    // name "widgets.example.com", the singular "widget" (the last letter is cut off) and the kind
    // "Kwidgets".
    auto definition = [](const std::string& plural) {
        return boost::json::parse(R"({"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition",
            "metadata":{"name":")" + plural + R"(.example.com"},
            "spec":{"group":"example.com","scope":"Namespaced",
                    "names":{"plural":")" + plural + R"(","singular":")" + plural.substr(0, plural.size() - 1) +
                                  R"(","kind":"K)" + plural + R"("},
                    "versions":[{"name":"v1","served":true,"storage":true,
                                 "schema":{"openAPIV3Schema":{"type":"object"}}}]}})")
            .as_object();
    };
    for (const char* plural : {"widgets", "gadgets", "gizmos"})
        server.seed(definition(plural));
    ASSERT_TRUE(runUntil([&] { return session->catalogRefreshTask().has_value(); }));
    runFor(500ms); // the other two definitions arrive while the first refresh waits
    // A single recorded wait shows that the later definitions joined the pending refresh and did
    // not start their own. The catalogue is still the old one, hence no "widgets" yet.
    EXPECT_EQ(gate->waits, std::vector<ClusterSession::Duration>{ClusterSession::catalogRefreshDelay});
    EXPECT_FALSE(session->kind("widgets.example.com"));

    gate->open = true;
    // "gizmos" was seeded last, so finding it after the one refresh means the whole burst was
    // picked up.
    ASSERT_TRUE(runUntil([&] { return session->kind("gizmos.example.com").has_value(); }));
    EXPECT_TRUE(session->kind("widgets.example.com"));
    EXPECT_TRUE(runUntil([&] { return !session->catalogRefreshTask(); }));
    // Counts the discovery requests since the clearing above. Three definitions with one refresh
    // each would give 3, while the expected value is 1.
    std::size_t aggregated = 0;
    for (const auto& request : server.requests())
        if (request.path == "/apis")
            ++aggregated;
    EXPECT_EQ(aggregated, 1u); // one discovery for the burst
    EXPECT_EQ(gate->waits.size(), 1u);
    finish(session);
}

} // namespace
