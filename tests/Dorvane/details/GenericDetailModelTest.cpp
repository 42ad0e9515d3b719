#include "Dorvane/details/GenericDetailModel.h"

#include "Dorvane/session/ClusterSession.h"
#include "tests/Dorvane/session/SessionTestSupport.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

namespace dorvane::details {
namespace {

using Tab = GenericDetailModel::Tab;

client::ResourceKind kindOf(std::string group, std::string resource, std::string kind, bool namespaced,
                            std::string version = "v1")
{
    client::ResourceKind k;
    k.group = std::move(group);
    k.version = std::move(version);
    k.resource = std::move(resource);
    k.kind = std::move(kind);
    k.namespaced = namespaced;
    return k;
}

const client::ResourceKind pods = kindOf("", "pods", "Pod", true);
const client::ResourceKind nodes = kindOf("", "nodes", "Node", false);
const client::ResourceKind deployments = kindOf("apps", "deployments", "Deployment", true);
const client::ResourceKind widgets = kindOf("example.com", "widgets", "Widget", true);

// The row a table lists for a stored object.
watch::RowItem rowOf(const boost::json::object& stored)
{
    const auto& meta = stored.at("metadata").as_object();
    watch::RowItem row;
    row.name = meta.at("name").as_string().c_str();
    kube::ObjectMeta metadata;
    metadata.name = row.name;
    if (meta.contains("namespace")) {
        row.namespaceName = meta.at("namespace").as_string().c_str();
        metadata.namespaceName = row.namespaceName;
    }
    metadata.uid = meta.at("uid").as_string().c_str();
    metadata.resourceVersion = meta.at("resourceVersion").as_string().c_str();
    row.id = *metadata.uid;
    row.metadata = metadata;
    return row;
}

boost::json::object parse(const std::string& json) { return boost::json::parse(json).as_object(); }

std::string eventJSON(const std::string& name, const std::string& ns, const std::string& kind, const std::string& objectName,
                      const std::string& uid, const std::string& type, const std::string& time)
{
    return R"({"apiVersion":"v1","kind":"Event","metadata":{"name":")" + name + R"(","namespace":")" + ns +
           R"("},"involvedObject":{"kind":")" + kind + R"(","name":")" + objectName + R"(","namespace":")" + ns +
           R"(","uid":")" + uid + R"("},"reason":")" + name + R"(","message":"m","type":")" + type +
           R"(","count":1,"lastTimestamp":")" + time + R"("})";
}

class GenericDetailModelTest : public testing::SessionBench {
protected:
    void connectSession()
    {
        server.writeKubeconfig(kubeconfig);
        session = newSession();
        load(*session, std::string("token"));
        ASSERT_TRUE(runUntil([&] { return connected(*session); }));
    }

    ~GenericDetailModelTest() override
    {
        model.reset();
        if (session)
            finish(session);
    }

    std::unique_ptr<GenericDetailModel> makeModel(client::ResourceKind kind, watch::RowItem row,
                                                  std::optional<kube::Pod> pod = std::nullopt)
    {
        return std::make_unique<GenericDetailModel>(session, storedTab,
                                                    std::set<Tab>{Tab::overview, Tab::events},
                                                    GenericDetailModel::Shown{std::move(kind), std::move(row), std::move(pod)});
    }

    bool settled() const { return (model->loaded() || model->loadFailure()) && (model->events() || model->eventsFailure()); }

    std::vector<kubetest::RecordedRequest> requestsTo(const std::string& path) const
    {
        std::vector<kubetest::RecordedRequest> found;
        for (auto& request : server.requests())
            if (request.path == path)
                found.push_back(request);
        return found;
    }

    std::shared_ptr<ClusterSession> session;
    std::shared_ptr<std::string> storedTab = std::make_shared<std::string>("Overview");
    std::unique_ptr<GenericDetailModel> model;
};

TEST_F(GenericDetailModelTest, APodIsReadByItsPathWithItsOwnEventsAndItsConditionsRecorded)
{
    connectSession();
    server.seed(parse(R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"shop"}})"));
    const auto pod = server.seed(parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web","namespace":"shop"},
        "spec":{"containers":[{"name":"app","image":"nginx"},{"name":"side","image":"busybox"}],
                "initContainers":[{"name":"init","image":"busybox"}]},
        "status":{"phase":"Running","conditions":[{"type":"Ready","status":"True","lastTransitionTime":"2024-05-01T10:00:00Z"}]}})"));
    const std::string uid = pod.at("metadata").at("uid").as_string().c_str();
    server.seed(parse(eventJSON("Pulled", "shop", "Pod", "web", uid, "Normal", "2024-05-01T10:00:00Z")));
    server.seed(parse(eventJSON("Started", "shop", "Pod", "web", uid, "Normal", "2024-05-01T11:00:00Z")));
    server.seed(parse(eventJSON("OlderPod", "shop", "Pod", "web", "uid-of-an-earlier-web", "Warning", "2024-05-01T12:00:00Z")));
    server.clearRequests();

    onMain([&] { model = makeModel(pods, rowOf(pod)); });
    ASSERT_TRUE(runUntil([&] { return settled(); }));

    ASSERT_NE(model->loaded(), nullptr) << model->loadFailure().value_or("");
    ASSERT_TRUE(model->loaded()->pod.has_value());
    EXPECT_NE(model->pod(), nullptr);
    EXPECT_EQ(model->containerNames(), (std::vector<std::string>{"app", "side", "init"}));
    EXPECT_EQ(requestsTo("/api/v1/namespaces/shop/pods/web").size(), 1u);
    const auto eventRequests = requestsTo("/api/v1/namespaces/shop/events");
    ASSERT_EQ(eventRequests.size(), 1u);
    EXPECT_EQ(eventRequests[0].query.at("fieldSelector"), "involvedObject.name=web,involvedObject.kind=Pod");
    EXPECT_FALSE(eventRequests[0].query.contains("limit"));

    ASSERT_NE(model->events(), nullptr) << model->eventsFailure().value_or("");
    ASSERT_EQ(model->events()->size(), 2u) << "the earlier pod's event is left out by UID";
    EXPECT_EQ(model->events()->at(0).reason, "Started");
    EXPECT_EQ(model->events()->at(1).reason, "Pulled");
    EXPECT_EQ(session->conditionHistory().transitions(uid).size(), 1u);
    EXPECT_EQ(model->loadKey(), "token|pods|" + uid + "|" + *rowOf(pod).metadata->resourceVersion + "|0");
    EXPECT_EQ(model->eventsTaskID(), model->loadKey() + "|0");
}

TEST_F(GenericDetailModelTest, AClusterScopedObjectIsReadWithoutANamespaceAndItsEventsAcrossAll)
{
    connectSession();
    const auto node = server.seed(parse(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"node-a"},
        "status":{"conditions":[{"type":"Ready","status":"True"}]}})"));
    server.clearRequests();
    onMain([&] { model = makeModel(nodes, rowOf(node)); });
    ASSERT_TRUE(runUntil([&] { return settled(); }));
    ASSERT_NE(model->loaded(), nullptr) << model->loadFailure().value_or("");
    EXPECT_EQ(model->pod(), nullptr);
    EXPECT_EQ(requestsTo("/api/v1/nodes/node-a").size(), 1u);
    EXPECT_EQ(requestsTo("/api/v1/events").size(), 1u);
    EXPECT_EQ(model->availableTabs(), (std::vector<Tab>{Tab::overview, Tab::events}));
}

TEST_F(GenericDetailModelTest, AnObjectCreatedAgainUnderItsNameIsReportedAsReplaced)
{
    connectSession();
    auto old = server.seed(parse(R"({"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":"web","namespace":"default"},
        "spec":{"selector":{"matchLabels":{"app":"web"}},"template":{"metadata":{"labels":{"app":"web"}},"spec":{"containers":[{"name":"a","image":"x"}]}}}})"));
    const auto row = rowOf(old);
    server.remove({{"apps", "deployments"}, "default", "web"});
    const auto recreated = server.seed(parse(R"({"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":"web","namespace":"default"},
        "spec":{"selector":{"matchLabels":{"app":"web"}},"template":{"metadata":{"labels":{"app":"web"}},"spec":{"containers":[{"name":"a","image":"x"}]}}}})"));
    server.seed(parse(eventJSON("ScalingReplicaSet", "default", "Deployment", "web",
                                recreated.at("metadata").at("uid").as_string().c_str(), "Normal", "2024-05-01T10:00:00Z")));
    onMain([&] { model = makeModel(deployments, row); });
    ASSERT_TRUE(runUntil([&] { return settled(); }));
    EXPECT_EQ(model->loadFailure(), "The object was replaced. Select its current row to load it.");
    EXPECT_EQ(model->loaded(), nullptr);
    ASSERT_NE(model->events(), nullptr);
    EXPECT_TRUE(model->events()->empty()) << "the new object's events are not the old row's";
    EXPECT_TRUE(session->conditionHistory().byUID().empty());
}

TEST_F(GenericDetailModelTest, AMissingObjectFailsWithTheServersTextAndRetryLoadsAgain)
{
    connectSession();
    const auto node = server.seed(parse(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"node-b"}})"));
    const auto row = rowOf(node);
    server.remove({{"", "nodes"}, "", "node-b"});
    onMain([&] { model = makeModel(nodes, row); });
    ASSERT_TRUE(runUntil([&] { return settled(); }));
    const auto failure = model->loadFailure().value_or("");
    EXPECT_EQ(failure.rfind("Could not load the object: HTTP 404", 0), 0u) << failure;
    EXPECT_NE(failure.find("not found"), std::string::npos) << failure;

    server.seed(parse(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"node-b","uid":")" + row.id + R"("}})"));
    onMain([&] { model->retryLoad(); });
    EXPECT_EQ(model->loadFailure(), std::nullopt) << "a retry clears the failure at once";
    ASSERT_TRUE(runUntil([&] { return model->loaded() != nullptr; }));
    EXPECT_EQ(requestsTo("/api/v1/nodes/node-b").size(), 2u);
}

TEST_F(GenericDetailModelTest, AFailedReloadKeepsTheObjectShownAndAnEarlierAnswerIsDropped)
{
    connectSession();
    auto stored = server.seed(parse(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"node-c"}})"));
    onMain([&] { model = makeModel(nodes, rowOf(stored)); });
    ASSERT_TRUE(runUntil([&] { return settled() && model->loaded(); }));

    // A slow failing read of version 2, overtaken by a read of version 3.
    kubetest::Fault slow = kubetest::Fault::withStatus(500, R"({"kind":"Status","message":"slow"})");
    slow.delayBeforeHead = std::chrono::milliseconds(800);
    slow.times = 1;
    server.setFault("/api/v1/nodes/node-c", slow);
    auto v2 = rowOf(stored);
    v2.metadata->resourceVersion = "v2";
    onMain([&] { model->show({nodes, v2, std::nullopt}); });
    auto v3 = rowOf(stored);
    v3.metadata->resourceVersion = "v3";
    runFor(std::chrono::milliseconds(100));
    onMain([&] { model->show({nodes, v3, std::nullopt}); });
    EXPECT_NE(model->loaded(), nullptr) << "the same selection keeps its value while it reloads";
    ASSERT_TRUE(runUntil([&] { return requestsTo("/api/v1/nodes/node-c").size() == 3; }));
    runFor(std::chrono::milliseconds(1200));
    EXPECT_EQ(model->loadFailure(), std::nullopt) << "the overtaken read's failure is dropped";
    EXPECT_NE(model->loaded(), nullptr);

    // A failing reload of an unchanged selection keeps the object, stale.
    server.setFault("/api/v1/nodes/node-c", kubetest::Fault::withStatus(500, R"({"kind":"Status","message":"boom"})"));
    onMain([&] { model->retryLoad(); });
    ASSERT_TRUE(runUntil([&] { return model->loadFailure().has_value(); }));
    EXPECT_NE(model->loaded(), nullptr);
}

TEST_F(GenericDetailModelTest, ANameThatLooksLikeAQueryAddressesOnlyItself)
{
    connectSession();
    server.seed(parse(R"({"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition",
        "metadata":{"name":"widgets.example.com"},
        "spec":{"group":"example.com","scope":"Namespaced","names":{"plural":"widgets","singular":"widget","kind":"Widget"},
                "versions":[{"name":"v1","served":true,"storage":true,"schema":{"openAPIV3Schema":{"type":"object"}}}]}})"));
    const std::string tricky = "web?x=1,y#z";
    const auto plain = server.seed(parse(R"({"apiVersion":"example.com/v1","kind":"Widget","metadata":{"name":"web","namespace":"default"}})"));
    const auto odd = server.seed(parse(R"({"apiVersion":"example.com/v1","kind":"Widget","metadata":{"name":")" + tricky +
                                       R"(","namespace":"default"}})"));
    const std::string oddUID = odd.at("metadata").at("uid").as_string().c_str();
    server.seed(parse(eventJSON("ForTheOddOne", "default", "Widget", tricky, oddUID, "Normal", "2024-05-01T10:00:00Z")));
    server.seed(parse(eventJSON("ForPlain", "default", "Widget", "web", plain.at("metadata").at("uid").as_string().c_str(),
                                "Normal", "2024-05-01T10:00:00Z")));
    // No UID on the row: only the name keeps the two apart.
    auto row = rowOf(odd);
    row.metadata->uid.reset();
    server.clearRequests();

    onMain([&] { model = makeModel(widgets, row); });
    ASSERT_TRUE(runUntil([&] { return settled(); }));
    ASSERT_NE(model->loaded(), nullptr) << model->loadFailure().value_or("");
    EXPECT_EQ(*model->loaded()->object.path({"metadata", "uid"})->string(), oddUID);
    const auto reads = requestsTo("/apis/example.com/v1/namespaces/default/widgets/" + tricky);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_TRUE(reads[0].rawQuery.empty()) << reads[0].rawQuery;
    EXPECT_TRUE(requestsTo("/apis/example.com/v1/namespaces/default/widgets/web").empty());
    ASSERT_NE(model->events(), nullptr) << model->eventsFailure().value_or("");
    ASSERT_EQ(model->events()->size(), 1u);
    EXPECT_EQ(model->events()->at(0).reason, "ForTheOddOne");
}

TEST_F(GenericDetailModelTest, WithoutAConnectionBothLoadsFailAtOnceAndNothingIsSent)
{
    session = newSession();
    const auto before = server.requests().size();
    watch::RowItem row;
    row.id = "default/web";
    row.name = "web";
    row.namespaceName = "default";
    onMain([&] { model = makeModel(pods, row); });
    ASSERT_TRUE(runUntil([&] { return settled(); }));
    EXPECT_EQ(model->loadFailure(), "Not connected. Reconnect to load this object.");
    EXPECT_EQ(model->eventsFailure(), "Not connected");
    EXPECT_EQ(server.requests().size(), before);
    EXPECT_EQ(model->identity(), (watch::DetailIdentity{"", "pods", "default/web"}));
    EXPECT_EQ(model->loadKey(), "|pods|default/web||0");
    session.reset();
}

TEST_F(GenericDetailModelTest, TheStoredTabIsKeptWhileAKindDoesNotOfferIt)
{
    session = newSession();
    watch::RowItem row;
    row.id = "x";
    row.name = "x";
    onMain([&] {
        model = std::make_unique<GenericDetailModel>(session, storedTab, std::set<Tab>{Tab::logs, Tab::events, Tab::yaml},
                                                     GenericDetailModel::Shown{deployments, row, std::nullopt});
    });
    *storedTab = "Logs";
    EXPECT_EQ(model->selectedTab(), Tab::overview);
    onMain([&] { model->show({pods, row, std::nullopt}); });
    EXPECT_EQ(model->selectedTab(), Tab::logs);
    onMain([&] { model->selectTab("Yaml"); });
    EXPECT_EQ(*storedTab, "Logs") << "other letter case names no tab";
    onMain([&] { model->selectTab("YAML"); });
    EXPECT_EQ(model->selectedTab(), Tab::yaml);
    *storedTab = "logs";
    EXPECT_EQ(model->selectedTab(), Tab::overview);
    EXPECT_EQ(GenericDetailModel::tabsFor(kindOf("metrics.k8s.io", "pods", "PodMetrics", true)),
              (std::vector<Tab>{Tab::overview, Tab::events, Tab::yaml}));
    EXPECT_EQ(GenericDetailModel::tabsFor(pods).size(), 5u);
    onMain([&] { model.reset(); });
    session.reset();
}

TEST_F(GenericDetailModelTest, ASuppliedPodIsUsedOnlyWhileItMatchesTheRow)
{
    session = newSession();
    kube::Pod pod;
    pod.metadata = kube::ObjectMeta{};
    pod.metadata->name = "web";
    pod.metadata->namespaceName = "shop";
    pod.metadata->uid = "u1";
    pod.spec = kube::PodSpec{};
    watch::RowItem row;
    row.id = "u1";
    row.name = "web";
    row.namespaceName = "shop";
    row.metadata = pod.metadata;
    onMain([&] { model = makeModel(pods, row, pod); });
    EXPECT_NE(model->pod(), nullptr);
    auto otherUID = pod;
    otherUID.metadata->uid = "u2";
    onMain([&] { model->show({pods, row, otherUID}); });
    EXPECT_EQ(model->pod(), nullptr);
    auto unnamed = pod;
    unnamed.metadata->name.reset();
    onMain([&] { model->show({pods, row, unnamed}); });
    EXPECT_EQ(model->pod(), nullptr);
    onMain([&] { model->show({widgets, row, pod}); });
    EXPECT_EQ(model->pod(), nullptr) << "only core pods have a Pod";
    onMain([&] { model.reset(); });
    session.reset();
}

// The port-forward control offers the pod's declared ports before any load, and a Service's once
// it is loaded; other kinds offer none.
TEST_F(GenericDetailModelTest, ThePortsOnOfferFollowTheKindAndTheLoad)
{
    connectSession();
    const auto service = server.seed(parse(R"({"apiVersion":"v1","kind":"Service","metadata":{"name":"shop","namespace":"default"},
        "spec":{"selector":{"app":"shop"},"ports":[{"name":"web","port":80,"targetPort":8080},{"name":"dns","port":53,"protocol":"UDP"}]}})"));
    const auto services = kindOf("", "services", "Service", true);
    // Checked in the same main-thread turn that starts the load, which can only answer in a later one.
    onMain([&] {
        model = makeModel(services, rowOf(service));
        EXPECT_TRUE(model->forwardablePorts().empty()) << "nothing before the load answers";
    });
    ASSERT_TRUE(runUntil([&] { return settled(); }));
    std::vector<std::int64_t> ports;
    for (const auto& port : model->forwardablePorts())
        ports.push_back(port.port);
    EXPECT_EQ(ports, (std::vector<std::int64_t>{80}));

    kube::Pod pod = kube::Pod::fromJSON(boost::json::parse(R"({"metadata":{"name":"web","namespace":"default","uid":"u1"},
        "spec":{"containers":[{"name":"app","image":"shop","ports":[{"containerPort":8080,"name":"http"}]}]}})"));
    watch::RowItem row;
    row.id = "u1";
    row.name = "web";
    row.namespaceName = "default";
    row.metadata = pod.metadata;
    onMain([&] { model->show({pods, row, pod}); });
    ASSERT_EQ(model->forwardablePorts().size(), 1u);
    EXPECT_EQ(model->forwardablePorts()[0].port, 8080);
    onMain([&] { model->show({deployments, row, std::nullopt}); });
    EXPECT_TRUE(model->forwardablePorts().empty());
}

} // namespace
} // namespace dorvane::details
