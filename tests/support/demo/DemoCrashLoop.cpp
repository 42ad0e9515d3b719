/*
 * Keeps one workload's pods crash-looping by switching the first container of each between running
 * and CrashLoopBackOff whenever its time is up. A step reads the pods in one transaction, stores
 * those whose container exits or restarts, and raises the matching events once that transaction's
 * scope has closed. The schedule in `due_` lives between steps, keyed by pod uid, and is set from
 * the step's `now`. A step drops the entries of pods it did not find, so calls on one object need
 * to keep to the same namespace and app.
 */
#include "tests/support/demo/DemoCrashLoop.h"

#include "tests/support/Json.h"
#include "tests/support/ObjectShape.h"
#include "tests/support/ServerState.h"

#include <boost/json.hpp>

#include <algorithm>
#include <set>

namespace kubetest {
namespace {

using boost::json::array;
using boost::json::object;

const ResourceId crashingPods{"", "pods"};
// How long the container runs before it fails again: about as long as its start-up takes to give up.
const auto runsBeforeExit = std::chrono::seconds(10);
const auto firstBackOff = std::chrono::seconds(10);
const auto longestBackOff = std::chrono::minutes(5);

// Flips the first container's flags and the pod conditions that depend on them, so the two agree.
// `containerStatuses` must hold at least one entry, which `step` checks first.
// `lastTransitionTime` is stamped on every call, so call this only when readiness really changes.
void setContainerReadiness(object& status, bool ready, const std::string& container, const std::string& now) {
    auto& containerStatus = status["containerStatuses"].as_array().front().as_object();
    containerStatus["ready"] = ready;
    containerStatus["started"] = ready;
    auto* conditions = status.if_contains("conditions");
    if (!conditions || !conditions->is_array()) return;
    for (auto& value : conditions->as_array()) {
        auto& condition = value.as_object();
        const std::string type = json::text(condition, "type");
        if (type != "Ready" && type != "ContainersReady") continue;
        condition["status"] = ready ? "True" : "False";
        condition["lastTransitionTime"] = now;
        // A ready condition carries no reason or message, so those left from the last exit have to
        // go.
        if (ready) {
            condition.erase("reason");
            condition.erase("message");
        } else {
            condition["reason"] = "ContainersNotReady";
            condition["message"] = "containers with unready status: [" + container + "]";
        }
    }
}

}  // namespace

// Doubles from 10s per restart after the first: 1 gives 10s, 2 gives 20s, 4 gives 80s, and 6 would
// reach 320s but is cut to 300s. Zero restarts also give 10s. The loop ends once the cap is
// reached, so a huge count cannot overflow.
std::chrono::seconds DemoCrashLoop::backOff(std::int64_t restarts) {
    std::chrono::seconds wait = firstBackOff;
    for (std::int64_t i = 1; i < restarts && wait < longestBackOff; ++i) wait *= 2;
    return std::min<std::chrono::seconds>(wait, longestBackOff);
}

// Seconds are kept even when zero: 10s gives "10s", 80s gives "1m20s" and 300s gives "5m0s".
std::string DemoCrashLoop::durationText(std::chrono::seconds duration) {
    const auto count = duration.count();
    if (count < 60) return std::to_string(count) + "s";
    return std::to_string(count / 60) + "m" + std::to_string(count % 60) + "s";
}

void DemoCrashLoop::step(const Seeder& seeder, const std::string& ns, const std::string& app, Clock::time_point now) {
    auto type = state_.registry.find(crashingPods);
    if (!type) return;
    std::set<std::string> present;
    std::vector<std::pair<object, bool>> changed;   // the pod as stored, and whether its container exited
    {
        ObjectStore::Transaction tx(state_.store);
        for (const auto& stored : tx.list(crashingPods, ns)) {
            const object& pod = *stored;
            // The phase stays Running during back-off, since only the container's state changes
            // below, so a waiting pod still passes here.
            if (json::text(pod, "metadata.labels.app") != app || !json::text(pod, "metadata.deletionTimestamp").empty() ||
                json::text(pod, "status.phase") != "Running")
                continue;
            const auto* statuses = json::findArray(pod, "status.containerStatuses");
            if (!statuses || statuses->empty()) continue;
            const auto& containerStatus = statuses->front().as_object();
            const bool isRunning = json::findObject(containerStatus, "state.running") != nullptr;
            const bool backingOff = json::text(containerStatus, "state.waiting.reason") == "CrashLoopBackOff";
            if (!isRunning && !backingOff) continue;
            const std::string uid = json::text(pod, "metadata.uid");
            // Marked before the due check, or a pod still waiting for its time would lose its
            // entry at the end of the step.
            present.insert(uid);
            const std::int64_t restarts = json::integer(containerStatus, "restartCount").value_or(0);
            auto due = due_.find(uid);
            if (due == due_.end()) {
                // A pod seen for the first time is only scheduled. One already backing off waits
                // the full delay for its restart count, counted from now.
                due_[uid] = now + (isRunning ? runsBeforeExit : backOff(restarts));
                continue;
            }
            if (now < due->second) continue;

            // Changes go into a copy, and the stored pod is replaced only by the `put` below.
            object next = pod;
            auto& status = next["status"].as_object();
            auto& current = status["containerStatuses"].as_array().front().as_object();
            const std::string container = json::text(current, "name");
            const std::string at = builder_.ago(std::chrono::seconds(0));
            if (isRunning) {
                // Built before `state` is overwritten, because the start time is read from the
                // running state.
                object terminated{{"exitCode", 1}, {"reason", "Error"}, {"startedAt", json::text(current, "state.running.startedAt")},
                                  {"finishedAt", at}, {"containerID", json::text(current, "containerID")}};
                current["lastState"] = object{{"terminated", terminated}};
                // The count rises at the exit, and the wait follows the new count: from 3 restarts
                // it becomes 4, the message says "back-off 1m20s" and the restart is due 80s from
                // now.
                current["restartCount"] = restarts + 1;
                const auto wait = backOff(restarts + 1);
                current["state"] = object{{"waiting", object{{"reason", "CrashLoopBackOff"},
                                                             {"message", "back-off " + durationText(wait) + " restarting failed container=" +
                                                                             container + " pod=" + json::text(pod, "metadata.name") + "_" +
                                                                             ns + "(" + uid + ")"}}}};
                setContainerReadiness(status, false, container, at);
                due->second = now + wait;
            } else {
                current["state"] = object{{"running", object{{"startedAt", at}}}};
                current["containerID"] = "containerd://" + builder_.uid() + builder_.suffix();
                setContainerReadiness(status, true, container, at);
                due->second = now + runsBeforeExit;
            }
            changed.emplace_back(*tx.put(crashingPods, ns, json::text(pod, "metadata.name"), shape::ordered(*type, next)),
                                 isRunning);
        }
    }
    // Forgets pods that are gone, being deleted or in neither state; a replacement has a new uid
    // and so starts its own schedule.
    std::erase_if(due_, [&](const auto& entry) { return !present.contains(entry.first); });

    const auto zero = std::chrono::seconds(0);
    for (const auto& [pod, exited] : changed) {
        const std::string node = json::text(pod, "spec.nodeName");
        const auto& containerSpec = pod.at("spec").at("containers").as_array().front().as_object();
        const std::string container = json::text(containerSpec, "name");
        // An exit raises only the back-off warning; a restart raises Pulled, Created and Started,
        // in that order.
        if (exited) {
            scenario_.event(seeder, pod, "Warning", "BackOff",
                            "Back-off restarting failed container " + container + " in pod " + json::text(pod, "metadata.name") + "_" +
                                ns + "(" + json::text(pod, "metadata.uid") + ")",
                            zero, zero, 1, "kubelet", node);
            continue;
        }
        scenario_.event(seeder, pod, "Normal", "Pulled",
                        "Container image \"" + json::text(containerSpec, "image") + "\" already present on machine", zero, zero, 1,
                        "kubelet", node);
        scenario_.event(seeder, pod, "Normal", "Created", "Created container: " + container, zero, zero, 1, "kubelet", node);
        scenario_.event(seeder, pod, "Normal", "Started", "Started container " + container, zero, zero, 1, "kubelet", node);
    }
}

}  // namespace kubetest
