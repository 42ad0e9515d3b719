#include "tests/support/controllers/NodeFit.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace kubetest::testing {
namespace {

using boost::json::object;

object parsed(const char* text) { return boost::json::parse(text).as_object(); }

object node(const char* spec, bool ready = true, const char* name = "n") {
    object n = parsed(R"({"status":{"conditions":[{"type":"Ready","status":"True"}]}})");
    n["metadata"] = object{{"name", name}};
    n["spec"] = parsed(spec);
    if (!ready) n["status"].as_object()["conditions"].as_array()[0].as_object()["status"] = "Unknown";
    return n;
}

TEST(NodeFit, ANodeTakesAPodWhenReadyAndEverythingKeepingPodsOffIsTolerated) {
    const char* taint = R"({"taints":[{"key":"dedicated","value":"gpu","effect":"NoSchedule"}]})";
    struct Case {
        const char* what;
        object node;
        const char* podSpec;
        bool fits;
    };
    const Case cases[] = {
        {"plain", node("{}"), "{}", true},
        {"not ready", node("{}", false), "{}", false},
        {"not ready, tolerated", node("{}", false), R"({"tolerations":[{"key":"node.kubernetes.io/not-ready","operator":"Exists"}]})", true},
        {"cordoned", node(R"({"unschedulable":true})"), "{}", false},
        {"cordoned, tolerated", node(R"({"unschedulable":true})"),
         R"({"tolerations":[{"key":"node.kubernetes.io/unschedulable","operator":"Exists","effect":"NoSchedule"}]})", true},
        {"tainted", node(taint), "{}", false},
        {"tainted, same value", node(taint), R"({"tolerations":[{"key":"dedicated","value":"gpu"}]})", true},
        {"tainted, other value", node(taint), R"({"tolerations":[{"key":"dedicated","value":"cpu"}]})", false},
        {"tainted, key exists", node(taint), R"({"tolerations":[{"key":"dedicated","operator":"Exists"}]})", true},
        {"tainted, every key", node(taint), R"({"tolerations":[{"operator":"Exists"}]})", true},
        {"tainted, empty key without Exists", node(taint), R"({"tolerations":[{"value":"gpu"}]})", false},
        {"tainted, other effect", node(taint), R"({"tolerations":[{"key":"dedicated","value":"gpu","effect":"NoExecute"}]})", false},
        {"NoExecute", node(R"({"taints":[{"key":"k","effect":"NoExecute"}]})"), "{}", false},
        {"PreferNoSchedule only", node(R"({"taints":[{"key":"k","effect":"PreferNoSchedule"}]})"), "{}", true},
    };
    for (const auto& c : cases) EXPECT_EQ(nodeFits(c.node, parsed(c.podSpec)), c.fits) << c.what;
}

TEST(NodeFit, TheSchedulersMessageCountsWhatKeptThePodOffEachNode) {
    const std::vector<object> nodes = {
        node(R"({"taints":[{"key":"node-role.kubernetes.io/control-plane","effect":"NoSchedule"}]})", true, "control-plane"),
        node(R"({"unschedulable":true})", true, "a"), node(R"({"unschedulable":true})", true, "b"), node("{}", false, "gone")};
    EXPECT_EQ(noNodeFitsMessage(nodes, object()),
              "0/4 nodes are available: 1 node(s) had untolerated taint {node-role.kubernetes.io/control-plane: }, "
              "1 node(s) had untolerated taint {node.kubernetes.io/not-ready: }, 2 node(s) were unschedulable. "
              "preemption: 0/4 nodes are available: 4 Preemption is not helpful for scheduling.");
    EXPECT_EQ(noNodeFitsMessage({}, object()), "no nodes available to schedule pods");
    EXPECT_EQ(fittingNodes(nodes, parsed(R"({"tolerations":[{"key":"node-role.kubernetes.io/control-plane","operator":"Exists"}]})")),
              (std::vector<std::string>{"control-plane"}));
    // Tolerating every taint lets a pod onto a node that stopped reporting, as the scheduler has it.
    EXPECT_EQ(fittingNodes(nodes, parsed(R"({"tolerations":[{"operator":"Exists"}]})")),
              (std::vector<std::string>{"control-plane", "a", "b", "gone"}));
}

}  // namespace
}  // namespace kubetest::testing
