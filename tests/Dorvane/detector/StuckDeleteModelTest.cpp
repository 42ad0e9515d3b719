// The stuck-deletion sweep against the test API server: what it finds, how it judges owners, how
// many lists it keeps in flight, and what a reconnect or a failing kind does to its result.
#include "Dorvane/detector/StuckDeleteModel.h"
#include "Dorvane/session/ClusterSession.h"
#include "tests/Dorvane/session/SessionTestSupport.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <set>
#include <thread>

namespace dorvane::detector {
namespace {

using namespace std::chrono_literals;
using Presence = StuckObject::OwnerPresence;

boost::json::object parsed(const std::string& text) { return boost::json::parse(text).as_object(); }

class StuckDeleteModelTest : public dorvane::testing::SessionBench {
protected:
    StuckDeleteModelTest()
    {
        server.writeKubeconfig(kubeconfig);
        server.seed(parsed(R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"shop"}})"));
    }
    ~StuckDeleteModelTest() override
    {
        model.reset();
        if (session)
            finish(session);
    }

    void connect()
    {
        session = newSession();
        load(*session, "admin");
        ASSERT_TRUE(runUntil([&] { return connected(*session); }));
        model = StuckDeleteModel::create(session);
    }

    // Seeds the object, then marks it deleted `age` ago, as a delete of an object with finalizers does.
    void seedDeleting(const std::string& text, std::chrono::seconds age)
    {
        auto object = server.seed(parsed(text));
        const auto apiVersion = std::string(object.at("apiVersion").as_string());
        const auto slash = apiVersion.find('/');
        const std::string group = slash == std::string::npos ? "" : apiVersion.substr(0, slash);
        std::string resource = std::string(object.at("kind").as_string());
        std::transform(resource.begin(), resource.end(), resource.begin(), ::tolower);
        resource += "s";
        const auto& metadata = object.at("metadata").as_object();
        const auto* ns = metadata.if_contains("namespace");
        const auto stamp = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now() - age);
        ASSERT_TRUE(server.modify({{group, resource}, ns ? std::string(ns->as_string()) : "",
                                   std::string(metadata.at("name").as_string())},
                                  [&](boost::json::object& o) {
                                      o["metadata"].as_object()["deletionTimestamp"] = kube::formatIso8601(
                                          std::chrono::time_point_cast<std::chrono::nanoseconds>(stamp));
                                  }));
    }

    void scan()
    {
        bool done = false;
        boost::asio::co_spawn(io, model->scan(), [&](std::exception_ptr) { done = true; });
        ASSERT_TRUE(runUntil([&] { return done; }));
    }

    const StuckObject* named(const std::string& name) const
    {
        for (const auto& object : model->found())
            if (object.name == name)
                return &object;
        return nullptr;
    }

    std::shared_ptr<ClusterSession> session;
    std::shared_ptr<StuckDeleteModel> model;
};

TEST_F(StuckDeleteModelTest, FindsTerminatingObjectsOfEveryKindAndJudgesTheirOwners)
{
    server.seed(parsed(R"({"apiVersion":"apps/v1","kind":"ReplicaSet","metadata":{"name":"web","namespace":"shop"},
        "spec":{"selector":{"matchLabels":{"app":"web"}},"template":{"metadata":{"labels":{"app":"web"}},
        "spec":{"containers":[{"name":"c","image":"nginx"}]}}}})"));
    const auto replicaSet = server.object({{"apps", "replicasets"}, "shop", "web"});
    ASSERT_TRUE(replicaSet);
    const std::string liveUID(replicaSet->at("metadata").at("uid").as_string());
    const std::string owners = R"("ownerReferences":[{"apiVersion":"apps/v1","kind":"ReplicaSet","name":"web","uid":")" +
                               liveUID + R"(","controller":true}])";
    seedDeleting(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web-a","namespace":"shop","finalizers":["x/y"],)" +
                     owners + R"(},"spec":{"containers":[{"name":"c","image":"nginx"}]}})",
                 1h);
    seedDeleting(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web-b","namespace":"shop","finalizers":["x/y"],)" +
                     owners + R"(},"spec":{"containers":[{"name":"c","image":"nginx"}]}})",
                 2h);
    // Its ReplicaSet was deleted and made again under the same name: the pod's owner is gone.
    seedDeleting(R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"orphan","namespace":"shop","finalizers":["x/y"],
        "ownerReferences":[{"apiVersion":"apps/v1","kind":"ReplicaSet","name":"web","uid":"old-uid"},
                           {"apiVersion":"apps/v1","kind":"ReplicaSet","name":"gone","uid":"g1"},
                           {"apiVersion":"example.com/v1","kind":"Widget","name":"w","uid":"w1"}]}})",
                 10min);
    seedDeleting(R"({"apiVersion":"v1","kind":"PersistentVolume","metadata":{"name":"pv-1","finalizers":["kubernetes.io/pv-protection"]},
        "spec":{"capacity":{"storage":"1Gi"},"accessModes":["ReadWriteOnce"],"hostPath":{"path":"/tmp"}}})",
                 30s);
    server.seed(parsed(R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"alive","namespace":"shop"}})"));
    connect();
    server.clearRequests();
    scan();

    ASSERT_TRUE(model->hasScanned());
    EXPECT_FALSE(model->isScanning());
    EXPECT_EQ(model->found().size(), 4u);
    EXPECT_EQ(model->kindsSkipped(), 0);
    EXPECT_EQ(model->kindsScanned(), std::int64_t(StuckDeleteModel::sweptKinds(session->catalog()).size()));
    EXPECT_FALSE(named("alive"));

    const auto* pod = named("web-a");
    ASSERT_TRUE(pod);
    EXPECT_EQ(pod->kind.id(), "pods");
    EXPECT_EQ(pod->finalizers, std::vector<std::string>{"x/y"});
    ASSERT_EQ(pod->owners.size(), 1u);
    EXPECT_EQ(pod->owners[0].presence, Presence::present);
    EXPECT_EQ(pod->owners[0].kindID, "replicasets.apps");
    EXPECT_EQ(pod->owners[0].namespaceName, "shop");
    EXPECT_FALSE(pod->hasMissingOwner());

    const auto* orphan = named("orphan");
    ASSERT_TRUE(orphan);
    ASSERT_EQ(orphan->owners.size(), 3u);
    EXPECT_EQ(orphan->owners[0].presence, Presence::missing) << "recreated under another UID";
    EXPECT_EQ(orphan->owners[1].presence, Presence::missing) << "404";
    EXPECT_EQ(orphan->owners[2].presence, Presence::unknown) << "a kind the server does not serve";
    EXPECT_FALSE(orphan->owners[2].kindID);
    EXPECT_TRUE(orphan->hasMissingOwner());

    // Every list metadata-only without a query; one GET per distinct owner.
    int ownerGets = 0;
    for (const auto& request : server.requests()) {
        if (request.path == "/apis/apps/v1/namespaces/shop/replicasets/web")
            ++ownerGets;
        if (request.path == "/api/v1/pods") {
            EXPECT_TRUE(request.rawQuery.empty());
            EXPECT_EQ(request.headers.at("accept"), StuckDeleteModel::metadataListAccept);
        }
        EXPECT_NE(request.path, "/api/v1/events");
    }
    EXPECT_EQ(ownerGets, 1);

    // Earliest deletion first, and the threshold filters without a request.
    auto visible = model->visibleObjects();
    ASSERT_EQ(visible.size(), 3u);
    EXPECT_EQ(visible[0].name, "web-b");
    EXPECT_EQ(visible[2].name, "orphan");
    const auto requests = server.requests().size();
    model->setThresholdSeconds(0);
    EXPECT_EQ(model->visibleObjects().size(), 4u);
    model->setThresholdSeconds(3600);
    EXPECT_EQ(model->visibleObjects().size(), 2u);
    EXPECT_EQ(server.requests().size(), requests);
}

TEST_F(StuckDeleteModelTest, CountsKindsThatCannotBeListedAndKeepsTheRest)
{
    seedDeleting(R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"held","namespace":"shop","finalizers":["x/y"]}})",
                 1h);
    server.setFault("/api/v1/secrets", kubetest::Fault::withStatus(403, R"({"kind":"Status","code":403})"));
    server.setFault("/apis/apps/v1/deployments", kubetest::Fault::withStatus(500, "boom"));
    connect();
    scan();
    EXPECT_EQ(model->kindsSkipped(), 2);
    ASSERT_EQ(model->found().size(), 1u);
    EXPECT_EQ(model->found()[0].name, "held");
}

TEST_F(StuckDeleteModelTest, KeepsAtMostTwelveListsInFlight)
{
    connect();
    const auto kinds = StuckDeleteModel::sweptKinds(session->catalog());
    ASSERT_GT(kinds.size(), 24u);
    // Every list is held 2 s: until the first ones end, no further one may start.
    kubetest::Fault slow;
    slow.delayBeforeHead = 2000ms;
    std::set<std::string> paths;
    for (const auto& kind : kinds) {
        paths.insert(kind.groupVersionPath() + "/" + kind.resource);
        server.setFault(kind.groupVersionPath() + "/" + kind.resource, slow);
    }
    // The session's own first lists (namespaces among them) are over before counting starts.
    runFor(1500ms);
    server.clearRequests();
    auto listsAsked = [&] {
        const auto requests = server.requests();
        return std::count_if(requests.begin(), requests.end(), [&](const auto& r) {
            return r.method == "GET" && paths.contains(r.path) && !r.query.contains("watch");
        });
    };
    bool done = false;
    boost::asio::co_spawn(io, model->scan(), [&](std::exception_ptr) { done = true; });
    ASSERT_TRUE(runUntil([&] { return listsAsked() >= 12; }));
    runFor(500ms);
    EXPECT_EQ(listsAsked(), 12);
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(listsAsked(), std::ptrdiff_t(kinds.size()));
    EXPECT_EQ(model->kindsScanned(), std::int64_t(kinds.size()));
}

TEST_F(StuckDeleteModelTest, ASweepDuringAReconnectPublishesNothingAndASecondSweepWaitsForNone)
{
    seedDeleting(R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"held","namespace":"shop","finalizers":["x/y"]}})",
                 1h);
    connect();
    scan();
    ASSERT_EQ(model->found().size(), 1u);
    const auto published = model->lastScan();
    model->setSelectedID(model->found()[0].id);

    kubetest::Fault slow;
    slow.delayBeforeHead = 300ms;
    server.setFault("/api/v1/configmaps", slow);
    server.remove({{"", "configmaps"}, "shop", "held"});
    bool done = false;
    boost::asio::co_spawn(io, model->scan(), [&](std::exception_ptr) { done = true; });
    ASSERT_TRUE(runUntil([&] { return model->isScanning(); }));
    // A second sweep while one runs changes nothing and returns at once.
    bool second = false;
    boost::asio::co_spawn(io, model->scan(), [&](std::exception_ptr) { second = true; });
    ASSERT_TRUE(runUntil([&] { return second; }));
    EXPECT_FALSE(done);
    reload(*session);
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_FALSE(model->isScanning());
    EXPECT_EQ(model->found().size(), 1u) << "the previous result stays";
    EXPECT_EQ(model->lastScan(), published);
    EXPECT_TRUE(model->selectedID());

    // Connected again: a sweep finds the object gone and lets go of the selection.
    ASSERT_TRUE(runUntil([&] { return connected(*session); }));
    scan();
    EXPECT_TRUE(model->found().empty());
    EXPECT_FALSE(model->selectedID());
}

TEST_F(StuckDeleteModelTest, TakesTheThresholdFromAStoredNumberOnly)
{
    for (const auto& [stored, expected] : std::vector<std::pair<boost::json::value, double>>{
             {boost::json::value(60), 60}, {boost::json::value(90.5), 90.5}, {boost::json::value("60"), 300},
             {boost::json::value(nullptr), 300}}) {
        defaults->set(StuckDeleteModel::thresholdKey, stored);
        connect();
        EXPECT_EQ(model->thresholdSeconds(), expected);
        model.reset();
        finish(session);
    }
}

} // namespace
} // namespace dorvane::detector
