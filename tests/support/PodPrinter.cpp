#include "tests/support/TablePrinters.h"

#include "tests/support/HumanDuration.h"
#include "tests/support/Json.h"

#include <boost/json.hpp>

#include <algorithm>

namespace kubetest {
namespace {

using boost::json::object;


bool hasCondition(const object& pod, const std::string& type, const std::string& status) {
    if (const auto* conditions = json::findArray(pod, "status.conditions"))
        for (const auto& c : *conditions)
            if (const auto* o = json::asObject(c); o && json::text(*o, "type") == type && json::text(*o, "status") == status)
                return true;
    return false;
}

std::string terminatedReason(const object& terminated, const std::string& prefix) {
    std::string reason = json::text(terminated, "reason");
    if (!reason.empty()) return prefix + reason;
    auto signal = json::integer(terminated, "signal").value_or(0);
    if (signal != 0) return prefix + "Signal:" + std::to_string(signal);
    return prefix + "ExitCode:" + std::to_string(json::integer(terminated, "exitCode").value_or(0));
}

struct RestartTally {
    long long count = 0;
    std::optional<Clock::time_point> last;
    void add(const object& status) {
        count += json::integer(status, "restartCount").value_or(0);
        auto finished = json::parseTimestamp(json::text(status, "lastState.terminated.finishedAt"));
        if (finished && (!last || *finished > *last)) last = finished;
    }
};

}  // namespace

PrintedRow printPod(const object& pod, Clock::time_point now) {
    PrintedRow row;
    const boost::json::array empty;
    const auto* containers = json::findArray(pod, "spec.containers");
    const auto* initContainers = json::findArray(pod, "spec.initContainers");
    const auto* statuses = json::findArray(pod, "status.containerStatuses");
    const auto* initStatuses = json::findArray(pod, "status.initContainerStatuses");
    if (!containers) containers = &empty;
    if (!initContainers) initContainers = &empty;
    if (!statuses) statuses = &empty;
    if (!initStatuses) initStatuses = &empty;

    std::size_t total = containers->size();
    std::vector<std::string> sidecars;
    for (const auto& c : *initContainers)
        if (const auto* o = json::asObject(c); o && json::text(*o, "restartPolicy") == "Always") {
            ++total;
            sidecars.push_back(json::text(*o, "name"));
        }
    auto isSidecar = [&](const object& status) {
        return std::find(sidecars.begin(), sidecars.end(), json::text(status, "name")) != sidecars.end();
    };

    std::string phase = json::text(pod, "status.phase");
    std::string reason = json::text(pod, "status.reason", phase);
    if (reason.empty()) reason = phase;
    if (const auto* conditions = json::findArray(pod, "status.conditions"))
        for (const auto& c : *conditions)
            if (const auto* o = json::asObject(c); o && json::text(*o, "type") == "PodScheduled" &&
                                             json::text(*o, "reason") == "SchedulingGated")
                reason = "SchedulingGated";

    std::size_t ready = 0;
    RestartTally restarts;
    RestartTally initRestarts;
    bool initializing = false;
    for (std::size_t i = 0; i < initStatuses->size(); ++i) {
        const auto* status = json::asObject((*initStatuses)[i]);
        if (!status) continue;
        initRestarts.add(*status);
        bool sidecar = isSidecar(*status);
        if (sidecar) {
            restarts.add(*status);
            if (json::boolean(*status, "started") && json::boolean(*status, "ready")) ++ready;
        }
        const auto* terminated = json::findObject(*status, "state.terminated");
        if (terminated && json::integer(*terminated, "exitCode").value_or(0) == 0) continue;
        if (sidecar && json::boolean(*status, "started")) continue;
        const auto* waiting = json::findObject(*status, "state.waiting");
        if (terminated) reason = terminatedReason(*terminated, "Init:");
        else if (waiting && !json::text(*waiting, "reason").empty() && json::text(*waiting, "reason") != "PodInitializing")
            reason = "Init:" + json::text(*waiting, "reason");
        else reason = "Init:" + std::to_string(i) + "/" + std::to_string(initContainers->size());
        initializing = true;
        break;
    }

    if (!initializing || hasCondition(pod, "Initialized", "True")) {
        bool hasRunning = false;
        std::string errorReason;
        for (auto it = statuses->rbegin(); it != statuses->rend(); ++it) {
            const auto* status = json::asObject(*it);
            if (!status) continue;
            restarts.add(*status);
            const auto* waiting = json::findObject(*status, "state.waiting");
            const auto* terminated = json::findObject(*status, "state.terminated");
            if (waiting && !json::text(*waiting, "reason").empty()) reason = json::text(*waiting, "reason");
            else if (terminated) {
                reason = terminatedReason(*terminated, "");
                if (json::integer(*terminated, "exitCode").value_or(0) != 0) errorReason = reason;
            } else if (json::findObject(*status, "state.running") && json::boolean(*status, "ready")) {
                hasRunning = true;
                ++ready;
            }
        }
        if (reason == "Completed") {
            if (hasRunning && hasCondition(pod, "Ready", "True")) reason = "Running";
            else if (!errorReason.empty()) reason = errorReason;
            else if (hasRunning) reason = "NotReady";
        }
    } else {
        restarts = initRestarts;
    }

    if (json::find(pod, "metadata.deletionTimestamp") && json::find(pod, "metadata.deletionTimestamp")->is_string()) {
        if (json::text(pod, "status.reason") == "NodeLost") reason = "Unknown";
        else if (phase != "Succeeded" && phase != "Failed") reason = "Terminating";
    }

    std::string restartText = std::to_string(restarts.count);
    if (restarts.count != 0 && restarts.last)
        restartText += " (" + humanDuration(std::chrono::duration_cast<std::chrono::seconds>(now - *restarts.last)) + " ago)";

    std::string ip = "<none>";
    if (const auto* ips = json::findArray(pod, "status.podIPs"); ips && !ips->empty())
        if (const auto* first = json::asObject(ips->front())) ip = json::text(*first, "ip", "<none>");
    std::string gates = "<none>";
    if (const auto* readinessGates = json::findArray(pod, "spec.readinessGates"); readinessGates && !readinessGates->empty()) {
        std::size_t passed = 0;
        for (const auto& g : *readinessGates)
            if (const auto* o = json::asObject(g); o && hasCondition(pod, json::text(*o, "conditionType"), "True")) ++passed;
        gates = std::to_string(passed) + "/" + std::to_string(readinessGates->size());
    }
    std::string node = json::text(pod, "spec.nodeName");
    std::string nominated = json::text(pod, "status.nominatedNodeName");

    row.cells = {json::text(pod, "metadata.name"),
                 std::to_string(ready) + "/" + std::to_string(total),
                 reason,
                 restartText,
                 ageSince(json::text(pod, "metadata.creationTimestamp"), now),
                 ip,
                 node.empty() ? "<none>" : node,
                 nominated.empty() ? "<none>" : nominated,
                 gates};
    if (phase == "Succeeded" || phase == "Failed") {
        object condition;
        condition["type"] = "Completed";
        condition["status"] = "True";
        condition["reason"] = phase;
        condition["message"] = phase == "Succeeded" ? "The pod has completed successfully." : "The pod failed.";
        row.conditions = boost::json::array{condition};
    }
    return row;
}

}  // namespace kubetest
