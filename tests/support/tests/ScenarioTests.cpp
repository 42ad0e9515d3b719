#include "tests/support/tests/ServerFixture.h"

#include <set>

namespace kubetest::testing {
namespace {

TEST(Scenario, PodsScenarioSeedsOwnedPodsOverNamespacesAndNodes) {
    TestApiServer server({0, 2, "pods:120"});
    auto pods = server.objects({"", "pods"});
    ASSERT_EQ(pods.size(), 120u);
    std::set<std::string> namespaces, nodes;
    for (const auto& pod : pods) {
        namespaces.insert(std::string(pod.at("metadata").at("namespace").as_string()));
        if (const auto* node = pod.at("spec").as_object().if_contains("nodeName")) nodes.insert(std::string(node->as_string()));
        const auto& owner = pod.at("metadata").at("ownerReferences").at(0);
        EXPECT_EQ(owner.at("kind"), "ReplicaSet");
        auto rs = server.object({{"apps", "replicasets"}, std::string(pod.at("metadata").at("namespace").as_string()),
                                 std::string(owner.at("name").as_string())});
        ASSERT_TRUE(rs);
        EXPECT_EQ(rs->at("metadata").at("uid"), owner.at("uid"));
    }
    EXPECT_GE(nodes.size(), 2u);
    EXPECT_GE(namespaces.size(), 1u);
    EXPECT_THROW(TestApiServer({0, 1, "pods:lots"}), std::invalid_argument);
    EXPECT_THROW(TestApiServer({0, 1, "nonsense"}), std::invalid_argument);
}

TEST(Scenario, DemoSeedsACustomResourceAndPodsInSeveralStates) {
    TestApiServer server({0, 2, "demo"});
    EXPECT_EQ(server.objects({"example.com", "widgets"}, "shop").size(), 2u);
    std::set<std::string> phases;
    for (const auto& pod : server.objects({"", "pods"})) phases.insert(std::string(pod.at("status").at("phase").as_string()));
    EXPECT_EQ(phases, (std::set<std::string>{"Failed", "Pending", "Running", "Succeeded"}));
}

TEST(Scenario, ChurnKeepsChangingPodsThatWatchesSee) {
    TestApiServer server({0, 2, "pods:50"});
    HttpsClient client(server);
    client.send("GET", "/api/v1/pods?watch=1&resourceVersion=" + std::to_string(server.resourceVersion()),
                {{"Accept", "application/json"}});
    server.setChurn(200);
    auto raw = client.readUntil([](const std::string& r) { return HttpsClient::chunks(r).size() >= 20; });
    server.setChurn(0);
    auto events = HttpsClient::chunks(raw);
    ASSERT_GE(events.size(), 20u);
    std::set<std::string> types;
    for (const auto& e : events) types.insert(std::string(boost::json::parse(e).at("type").as_string()));
    EXPECT_TRUE(types.count("MODIFIED"));
    EXPECT_EQ(server.objects({"", "pods"}).size(), 50u);
}

}  // namespace
}  // namespace kubetest::testing
