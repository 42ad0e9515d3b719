#include "tests/support/tests/ServerFixture.h"

#include "tests/Platform/kube/models/FixtureBody.h"

namespace kubetest::testing {
namespace {

class ClusterKindsTest : public ServerFixture {
protected:
    static boost::json::object recorded(const std::string& name) {
        return boost::json::parse(dorvane::kube::testing::fixtureText("discovery/" + name)).as_object();
    }
    static const boost::json::object* entry(const boost::json::object& list, const std::string& name) {
        for (const auto& resource : list.at("resources").as_array())
            if (resource.at("name").as_string() == name) return &resource.as_object();
        return nullptr;
    }
    // One resource of a group's newest version in an aggregated document.
    static const boost::json::object* aggregated(const boost::json::object& document, const std::string& group,
                                                 const std::string& resource) {
        for (const auto& item : document.at("items").as_array()) {
            if (item.at("metadata").at("name").as_string() != group) continue;
            for (const auto& r : item.at("versions").at(0).at("resources").as_array())
                if (r.at("resource").as_string() == resource) return &r.as_object();
        }
        return nullptr;
    }
};

TEST_F(ClusterKindsTest, CoreKindsAreListedAsTheRecordedServerListsThem) {
    auto served = parse(get("/api/v1").body);
    auto real = recorded("api__v1.json");
    for (const std::string name : {"podtemplates", "replicationcontrollers", "replicationcontrollers/scale",
                                   "replicationcontrollers/status", "componentstatuses", "pods/ephemeralcontainers"}) {
        const auto* ours = entry(served, name);
        const auto* theirs = entry(real, name);
        ASSERT_TRUE(ours) << name;
        ASSERT_TRUE(theirs) << name;
        for (const char* key : {"kind", "namespaced", "verbs", "shortNames", "categories", "group", "version"}) {
            const auto* a = ours->if_contains(key);
            const auto* b = theirs->if_contains(key);
            EXPECT_EQ(a ? boost::json::serialize(*a) : "-", b ? boost::json::serialize(*b) : "-") << name << " " << key;
        }
    }
}

TEST_F(ClusterKindsTest, NewGroupsAreInBothDiscoveryFormsAsRecorded) {
    auto served = parse(get("/apis", "application/json;as=APIGroupDiscoveryList;v=v2;g=apidiscovery.k8s.io").body);
    auto real = recorded("aggregated_v2.json");
    struct Resource {
        std::string group, resource;
    } resources[] = {{"flowcontrol.apiserver.k8s.io", "flowschemas"},
                     {"flowcontrol.apiserver.k8s.io", "prioritylevelconfigurations"},
                     {"node.k8s.io", "runtimeclasses"},
                     {"scheduling.k8s.io", "priorityclasses"}};
    for (const auto& r : resources) {
        const auto* ours = aggregated(served, r.group, r.resource);
        const auto* theirs = aggregated(real, r.group, r.resource);
        ASSERT_TRUE(ours) << r.resource;
        ASSERT_TRUE(theirs) << r.resource;
        for (const char* key : {"scope", "verbs", "shortNames", "singularResource", "responseKind", "subresources"}) {
            const auto* a = ours->if_contains(key);
            const auto* b = theirs->if_contains(key);
            // Compared as values: the recorded document has its keys sorted.
            EXPECT_TRUE(a && b ? *a == *b : a == b) << r.resource << " " << key << ": "
                                                     << (a ? boost::json::serialize(*a) : "-") << " vs "
                                                     << (b ? boost::json::serialize(*b) : "-");
        }
        auto legacy = get("/apis/" + r.group + "/v1");
        ASSERT_EQ(legacy.status, 200) << r.group;
        EXPECT_TRUE(entry(parse(legacy.body), r.resource)) << r.resource;
    }
}

TEST_F(ClusterKindsTest, TheBuiltInPriorityClassesAndComponentsAreThere) {
    auto classes = parse(get("/apis/scheduling.k8s.io/v1/priorityclasses").body);
    std::map<std::string, std::int64_t> values;
    for (const auto& item : classes.at("items").as_array())
        values[std::string(item.at("metadata").at("name").as_string())] = item.at("value").as_int64();
    EXPECT_EQ(values, (std::map<std::string, std::int64_t>{{"system-cluster-critical", 2000000000},
                                                            {"system-node-critical", 2000001000}}));
    auto listed = get("/api/v1/componentstatuses");
    auto components = parse(listed.body);
    EXPECT_EQ(components.at("items").as_array().size(), 3u);
    const std::string deprecated = "299 - \"v1 ComponentStatus is deprecated in v1.19+\"";
    EXPECT_EQ(listed.header("warning"), deprecated);
    EXPECT_EQ(call("DELETE", "/api/v1/componentstatuses/scheduler").status, 405);
    auto missing = get("/api/v1/componentstatuses/nothing-here");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.header("warning"), deprecated);
    EXPECT_EQ(get("/apis/scheduling.k8s.io/v1/priorityclasses").header("warning"), "");
}

TEST_F(ClusterKindsTest, PriorityClassAndComponentStatusTablesHaveTheirPrintersColumns) {
    struct Case {
        std::string path;
        std::vector<std::string> columns;
        std::string firstRow;
    };
    const std::vector<Case> cases{
        {"/apis/scheduling.k8s.io/v1/priorityclasses",
         {"Name", "Value", "Global-Default", "Age", "PreemptionPolicy"},
         R"(["system-cluster-critical",2000000000,false,"AGE","PreemptLowerPriority"])"},
        {"/api/v1/componentstatuses", {"Name", "Status", "Message", "Error"}, R"(["controller-manager","Healthy","ok",""])"},
    };
    for (const auto& c : cases) {
        auto reply = get(c.path, table());
        ASSERT_EQ(reply.status, 200) << reply.body;
        auto document = parse(reply.body);
        std::vector<std::string> names;
        for (const auto& column : document.at("columnDefinitions").as_array()) {
            names.emplace_back(column.at("name").as_string());
            EXPECT_FALSE(column.at("description").as_string().empty()) << names.back();
        }
        EXPECT_EQ(names, c.columns) << c.path;
        auto cells = document.at("rows").at(0).at("cells").as_array();
        if (cells.size() > 3 && c.columns[3] == "Age") cells[3] = "AGE";
        EXPECT_EQ(boost::json::serialize(cells), c.firstRow) << c.path;
    }
    // A component without a Healthy condition is of unknown health; an unhealthy one says why.
    server.seed(parse(R"({"apiVersion":"v1","kind":"ComponentStatus","metadata":{"name":"etcd-1"},
        "conditions":[{"type":"Healthy","status":"False","message":"","error":"context deadline exceeded"}]})"));
    server.seed(parse(R"({"apiVersion":"v1","kind":"ComponentStatus","metadata":{"name":"etcd-2"}})"));
    auto listed = parse(get("/api/v1/componentstatuses", table()).body);
    std::map<std::string, std::string> rows;
    for (const auto& row : listed.at("rows").as_array())
        rows[std::string(row.at("cells").at(0).as_string())] = boost::json::serialize(row.at("cells"));
    EXPECT_EQ(rows["etcd-1"], R"(["etcd-1","Unhealthy","","context deadline exceeded"])");
    EXPECT_EQ(rows["etcd-2"], R"(["etcd-2","Unknown","",""])");
}

TEST_F(ClusterKindsTest, CreatedPodsGetTheirPriorityFromTheirClass) {
    struct Case {
        std::string className;   // "" names none
        bool globalDefault;      // a global default class "everyday" (1000, Never) exists
        std::string expected;    // priority/preemptionPolicy/priorityClassName, or the refusal
    };
    const std::vector<Case> cases{
        {"", false, "0/PreemptLowerPriority/"},
        {"system-node-critical", false, "2000001000/PreemptLowerPriority/system-node-critical"},
        {"", true, "1000/Never/everyday"},
        {"system-cluster-critical", true, "2000000000/PreemptLowerPriority/system-cluster-critical"},
        {"missing", false, "403 pods \"p4\" is forbidden: no PriorityClass with name missing was found"},
    };
    int n = 0;
    for (const auto& c : cases) {
        if (c.globalDefault)
            server.seed(parse(R"({"apiVersion":"scheduling.k8s.io/v1","kind":"PriorityClass","metadata":{"name":"everyday"},
                "value":1000,"globalDefault":true,"preemptionPolicy":"Never"})"));
        std::string name = "p" + std::to_string(n++);
        boost::json::object spec{{"containers", boost::json::array{boost::json::object{{"name", "app"}, {"image", "app:1"}}}}};
        if (!c.className.empty()) spec["priorityClassName"] = c.className;
        boost::json::object pod{{"apiVersion", "v1"}, {"kind", "Pod"}, {"metadata", boost::json::object{{"name", name}}}, {"spec", spec}};
        auto created = call("POST", "/api/v1/namespaces/default/pods", boost::json::serialize(pod));
        auto answer = parse(created.body);
        if (created.status != 201) {
            EXPECT_EQ(std::to_string(created.status) + " " + std::string(answer.at("message").as_string()), c.expected);
            continue;
        }
        const auto& stored = answer.at("spec").as_object();
        EXPECT_EQ(std::to_string(stored.at("priority").as_int64()) + "/" + std::string(stored.at("preemptionPolicy").as_string()) +
                      "/" + (stored.contains("priorityClassName") ? std::string(stored.at("priorityClassName").as_string()) : ""),
                  c.expected);
        EXPECT_EQ(stored.at("enableServiceLinks"), true);
    }
}

TEST_F(ClusterKindsTest, ReplicationControllersScaleThroughTheirSubresource) {
    server.seed(parse(R"({"apiVersion":"v1","kind":"ReplicationController","metadata":{"name":"rc","namespace":"default"},
        "spec":{"replicas":2,"selector":{"app":"old"},"template":{"metadata":{"labels":{"app":"old"}},
        "spec":{"containers":[{"name":"a","image":"a"}]}}},"status":{"replicas":2}})"));
    auto patched = call("PATCH", "/api/v1/namespaces/default/replicationcontrollers/rc/scale", R"({"spec":{"replicas":5}})",
                        {{"Content-Type", "application/merge-patch+json"}});
    ASSERT_EQ(patched.status, 200) << patched.body;
    EXPECT_EQ(parse(patched.body).at("kind"), "Scale");
    EXPECT_EQ(server.object({{"", "replicationcontrollers"}, "default", "rc"})->at("spec").at("replicas"), 5);
}

TEST_F(ClusterKindsTest, EphemeralContainersAreWrittenThroughTheirSubresourceOnly) {
    seedPod("default", "web");
    auto patched = call("PATCH", "/api/v1/namespaces/default/pods/web/ephemeralcontainers",
                        R"({"metadata":{"labels":{"sneaky":"yes"}},"spec":{"ephemeralContainers":[{"name":"debugger","image":"busybox","stdin":true,"tty":true}]}})",
                        {{"Content-Type", "application/strategic-merge-patch+json"}});
    ASSERT_EQ(patched.status, 200) << patched.body;
    auto pod = *server.object({{"", "pods"}, "default", "web"});
    EXPECT_EQ(pod.at("spec").at("ephemeralContainers").at(0).at("name"), "debugger");
    EXPECT_FALSE(pod.at("metadata").as_object().contains("labels") &&
                 pod.at("metadata").at("labels").as_object().contains("sneaky"));
    EXPECT_EQ(get("/api/v1/namespaces/default/pods/web/ephemeralcontainers").status, 200);
    // The node starts it at once; a second one leaves the first one's status as it was.
    auto started = pod.at("status").at("ephemeralContainerStatuses").at(0).as_object();
    EXPECT_EQ(started.at("name"), "debugger");
    EXPECT_TRUE(started.at("state").as_object().contains("running")) << boost::json::serialize(started);
    auto second = call("PATCH", "/api/v1/namespaces/default/pods/web/ephemeralcontainers",
                       R"({"spec":{"ephemeralContainers":[{"name":"debugger","image":"busybox","stdin":true,"tty":true},
                           {"name":"second","image":"busybox"}]}})",
                       {{"Content-Type", "application/strategic-merge-patch+json"}});
    ASSERT_EQ(second.status, 200) << second.body;
    auto statuses = server.object({{"", "pods"}, "default", "web"})->at("status").at("ephemeralContainerStatuses").as_array();
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses.at(0).as_object(), started);
    EXPECT_EQ(statuses.at(1).at("name"), "second");
}

TEST_F(ClusterKindsTest, EventsOfBothGroupsAreOneStoreSeenTwoWays) {
    auto created = call("POST", "/apis/events.k8s.io/v1/namespaces/default/events",
                        R"({"apiVersion":"events.k8s.io/v1","kind":"Event","metadata":{"name":"e1"},
                            "eventTime":"2026-12-15T04:00:00.000000Z","reportingController":"demo-controller",
                            "reportingInstance":"demo-1","action":"Scaling","reason":"Scaled","type":"Normal",
                            "regarding":{"kind":"Deployment","namespace":"default","name":"web"},"note":"Scaled up to 3"})");
    ASSERT_EQ(created.status, 201) << created.body;
    EXPECT_EQ(parse(created.body).at("apiVersion"), "events.k8s.io/v1");
    EXPECT_EQ(parse(created.body).at("note"), "Scaled up to 3");

    auto core = parse(get("/api/v1/namespaces/default/events/e1").body);
    EXPECT_EQ(core.at("apiVersion"), "v1");
    EXPECT_EQ(core.at("message"), "Scaled up to 3");
    EXPECT_EQ(core.at("involvedObject").at("name"), "web");
    EXPECT_EQ(core.at("reportingComponent"), "demo-controller");

    server.seed(parse(R"({"apiVersion":"v1","kind":"Event","metadata":{"name":"e2","namespace":"default"},
        "involvedObject":{"kind":"Pod","name":"web-0"},"reason":"Pulled","message":"pulled","count":4,
        "source":{"component":"kubelet","host":"node-a"},"type":"Normal"})"));
    auto list = parse(get("/apis/events.k8s.io/v1/namespaces/default/events").body);
    EXPECT_EQ(list.at("kind"), "EventList");
    EXPECT_EQ(list.at("apiVersion"), "events.k8s.io/v1");
    ASSERT_EQ(list.at("items").as_array().size(), 2u);
    const auto& second = list.at("items").at(1).as_object();
    EXPECT_EQ(second.at("regarding").at("name"), "web-0");
    EXPECT_EQ(second.at("deprecatedCount"), 4);
    EXPECT_EQ(second.at("deprecatedSource").at("component"), "kubelet");
    EXPECT_FALSE(second.contains("message"));

    auto patched = call("PATCH", "/apis/events.k8s.io/v1/namespaces/default/events/e2", R"({"note":"pulled again"})",
                        {{"Content-Type", "application/merge-patch+json"}});
    ASSERT_EQ(patched.status, 200) << patched.body;
    EXPECT_EQ(server.object({{"", "events"}, "default", "e2"})->at("message"), "pulled again");

    auto missing = get("/apis/events.k8s.io/v1/namespaces/default/events/none");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(parse(missing.body).at("message"), "events.events.k8s.io \"none\" not found");

    HttpsClient watch(server);
    watch.send("GET", "/apis/events.k8s.io/v1/namespaces/default/events?watch=1&resourceVersion=" +
                          std::to_string(server.resourceVersion()),
               {{"Accept", "application/json"}});
    watch.readUntil([](const std::string& raw) { return raw.find("\r\n\r\n") != std::string::npos; });
    server.remove({{"", "events"}, "default", "e1"});
    auto chunks = HttpsClient::chunks(watch.readUntil([](const std::string& raw) { return !HttpsClient::chunks(raw).empty(); }));
    ASSERT_EQ(chunks.size(), 1u);
    auto event = parse(chunks[0]);
    EXPECT_EQ(event.at("type"), "DELETED");
    EXPECT_EQ(event.at("object").at("apiVersion"), "events.k8s.io/v1");
    EXPECT_EQ(event.at("object").at("note"), "Scaled up to 3");
}

}  // namespace
}  // namespace kubetest::testing
