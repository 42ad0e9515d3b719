/*
 * Decides whether a pod may land on a node and, when it may not, says why. Everything rests on one
 * check that returns the first reason against a node, or an empty string when there is none, so
 * the yes-or-no answer, the list of fitting nodes and the message for an unplaced pod agree. The
 * functions keep no state and read nodes and pod specs without changing them.
 */
#include "tests/support/controllers/NodeFit.h"

#include "tests/support/Json.h"

#include <boost/json.hpp>

#include <map>

namespace kubetest {
namespace {

using boost::json::object;

// The taints a cordon and a node that stopped reporting stand for, as the node lifecycle controller writes them.
const char* const unschedulableKey = "node.kubernetes.io/unschedulable";
const char* const notReadyKey = "node.kubernetes.io/not-ready";

bool tolerated(const object& podSpec, const std::string& key, const std::string& value, const std::string& effect) {
    const auto* tolerations = json::findArray(podSpec, "tolerations");
    if (!tolerations) return false;
    for (const auto& t : *tolerations) {
        const auto* toleration = json::asObject(t);
        if (!toleration) continue;
        const std::string theirs = json::text(*toleration, "effect");
        // A toleration without an effect covers every effect; one with an effect covers that
        // effect alone.
        if (!theirs.empty() && theirs != effect) continue;
        const std::string tolerated = json::text(*toleration, "key");
        // The operator defaults to Equal, which compares values: key gpu with value a tolerates
        // gpu=a but not gpu=b, while Exists takes both.
        const std::string op = json::text(*toleration, "operator", "Equal");
        // An empty key with Exists tolerates every taint.
        if (tolerated.empty() ? op == "Exists" : tolerated == key && (op == "Exists" || json::text(*toleration, "value") == value))
            return true;
    }
    return false;
}

// The first Ready condition decides. A status of Unknown, or no such condition, counts as not
// ready.
bool ready(const object& node) {
    if (const auto* conditions = json::findArray(node, "status.conditions"))
        for (const auto& c : *conditions)
            if (const auto* condition = json::asObject(c); condition && json::text(*condition, "type") == "Ready")
                return json::text(*condition, "status") == "True";
    return false;
}

std::string untoleratedTaint(const std::string& key, const std::string& value) {
    return "node(s) had untolerated taint {" + key + ": " + value + "}";
}

// Why the node does not take the pod, in the scheduler's words; empty when it does.
std::string misfit(const object& node, const object& podSpec) {
    // The order of the checks picks the reason, since the first failure returns: a node with both
    // a cordon and a taint the pod does not tolerate is reported as unschedulable.
    if (json::boolean(node, "spec.unschedulable") && !tolerated(podSpec, unschedulableKey, "", "NoSchedule"))
        return "node(s) were unschedulable";
    if (const auto* taints = json::findArray(node, "spec.taints"))
        for (const auto& t : *taints) {
            const auto* taint = json::asObject(t);
            if (!taint) continue;
            const std::string effect = json::text(*taint, "effect");
            // Other effects, such as PreferNoSchedule, do not keep a pod off.
            if (effect != "NoSchedule" && effect != "NoExecute") continue;
            const std::string key = json::text(*taint, "key"), value = json::text(*taint, "value");
            if (!tolerated(podSpec, key, value, effect)) return untoleratedTaint(key, value);
        }
    // A node that stopped reporting takes no pods even before its taint is written.
    if (!ready(node) && !tolerated(podSpec, notReadyKey, "", "NoSchedule")) return untoleratedTaint(notReadyKey, "");
    return {};
}

}  // namespace

bool nodeFits(const object& node, const object& podSpec) { return misfit(node, podSpec).empty(); }

std::vector<std::string> fittingNodes(const std::vector<object>& nodes, const object& podSpec) {
    std::vector<std::string> out;
    for (const auto& node : nodes)
        if (nodeFits(node, podSpec)) out.push_back(json::text(node, "metadata.name"));
    return out;
}

std::string noNodeFitsMessage(const std::vector<object>& nodes, const object& podSpec) {
    if (nodes.empty()) return "no nodes available to schedule pods";
    // Each misfit node adds to one reason, and the map orders reasons by text. With two cordoned
    // nodes and one with an untolerated gpu taint the message starts: 0/3 nodes are available: 1
    // node(s) had untolerated taint {gpu: }, 2 node(s) were unschedulable.
    std::map<std::string, int> reasons;
    for (const auto& node : nodes)
        if (auto why = misfit(node, podSpec); !why.empty()) ++reasons[why];
    const std::string count = std::to_string(nodes.size());
    std::string message = "0/" + count + " nodes are available: ";
    bool first = true;
    for (const auto& [why, times] : reasons) {
        message += (first ? "" : ", ") + std::to_string(times) + " " + why;
        first = false;
    }
    return message + ". preemption: 0/" + count + " nodes are available: " + count + " Preemption is not helpful for scheduling.";
}

}  // namespace kubetest
