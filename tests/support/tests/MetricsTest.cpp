#include "tests/support/tests/ServerFixture.h"

namespace kubetest::testing {
namespace {

class MetricsTest : public ServerFixture {
protected:
    void SetUp() override {
        seedPod("default", "web", R"({"app":"web"})");
        seedPod("default", "db", R"({"app":"db"})");
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"node-a"}})").as_object());
        server.setPodUsage("default", "web", {{"app", "250m", "64Mi"}});
        server.setPodUsage("default", "db", {{"app", "9559630n", "22244Ki"}});
        server.setPodUsage("default", "deleted-pod", {{"app", "1m", "1Mi"}});
        server.setNodeUsage("node-a", "487558164n", "732212Ki");
    }
    const std::string base = "/apis/metrics.k8s.io/v1beta1";
};

TEST_F(MetricsTest, PodsAndNodesAreListedAndReadFromTheUsageSet) {
    auto all = get(base + "/pods");
    ASSERT_EQ(all.status, 200) << all.body;
    auto list = parse(all.body);
    EXPECT_EQ(list.at("kind"), "PodMetricsList");
    EXPECT_EQ(list.at("apiVersion"), "metrics.k8s.io/v1beta1");
    ASSERT_EQ(list.at("items").as_array().size(), 2u) << "a pod that is not stored has no metrics";
    EXPECT_EQ(list.at("items").at(0).at("metadata").at("name"), "db");

    auto selected = parse(get(base + "/namespaces/default/pods?labelSelector=app%3Dweb").body);
    ASSERT_EQ(selected.at("items").as_array().size(), 1u);
    auto one = parse(get(base + "/namespaces/default/pods/web").body);
    EXPECT_EQ(one.at("kind"), "PodMetrics");
    EXPECT_EQ(one.at("window"), "30s");
    EXPECT_EQ(one.at("containers").at(0).at("usage").at("cpu"), "250m");
    EXPECT_EQ(one.at("containers").at(0).at("usage").at("memory"), "64Mi");
    EXPECT_TRUE(one.contains("timestamp"));
    EXPECT_EQ(parse(get(base + "/namespaces/kube-system/pods").body).at("items").as_array().size(), 0u);

    auto nodes = parse(get(base + "/nodes").body);
    EXPECT_EQ(nodes.at("kind"), "NodeMetricsList");
    auto node = parse(get(base + "/nodes/node-a").body);
    EXPECT_EQ(node.at("usage").at("cpu"), "487558164n");
    auto missing = get(base + "/namespaces/default/pods/nosuch");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(parse(missing.body).at("message"), "podmetrics.metrics.k8s.io \"default/nosuch\" not found");
    EXPECT_EQ(get(base + "/nodes/node-b").status, 404);
    EXPECT_EQ(get(base + "/pods?watch=true").status, 405);
}

TEST_F(MetricsTest, DiscoveryFollowsTheSwitch) {
    auto listsGroup = [&] { return get("/apis").body.find("\"metrics.k8s.io\"") != std::string::npos; };
    EXPECT_TRUE(listsGroup());
    EXPECT_EQ(get(base).status, 200);
    server.setMetricsState(MetricsState::notInstalled);
    EXPECT_FALSE(listsGroup());
    EXPECT_EQ(get(base + "/pods").status, 404);
    server.setMetricsState(MetricsState::unavailable);
    EXPECT_TRUE(listsGroup());
    for (const std::string& path : {base, base + "/pods", base + "/nodes/node-a"}) {
        auto reply = get(path);
        EXPECT_EQ(reply.status, 503) << path;
        EXPECT_EQ(parse(reply.body).at("reason"), "ServiceUnavailable");
    }
    server.setMetricsState(MetricsState::installed);
    EXPECT_EQ(get(base + "/pods").status, 200);
}

}  // namespace
}  // namespace kubetest::testing
