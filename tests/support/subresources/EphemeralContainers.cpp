/*
 * Writes container statuses into a pod's JSON in place, as a node would report them.
 * startEphemeralContainers appends a running status for each named container of the spec that has
 * none, and stopEphemeralContainer later turns such a running state into a terminated one. The
 * container name links spec and status, and a status once present keeps its container from being
 * started again.
 */
#include "tests/support/subresources/EphemeralContainers.h"

#include "tests/support/Json.h"

#include <boost/json.hpp>

#include <algorithm>

namespace kubetest::pods {

void startEphemeralContainers(boost::json::object& pod, std::chrono::system_clock::time_point now) {
    const auto* containers = json::findArray(pod, "spec.ephemeralContainers");
    if (!containers || containers->empty()) return;
    boost::json::array statuses;
    // Existing statuses are copied and stay first, so a repeated call adds nothing once each
    // container has one.
    if (const auto* existing = json::findArray(pod, "status.ephemeralContainerStatuses")) statuses = *existing;
    auto known = [&](const std::string& name) {
        return std::any_of(statuses.begin(), statuses.end(),
                           [&](const boost::json::value& s) { return s.is_object() && json::text(s.as_object(), "name") == name; });
    };
    for (const auto& c : *containers) {
        if (!c.is_object()) continue;
        std::string name = json::text(c.as_object(), "name");
        // known looks in the array that this loop extends, so a name listed twice in the spec
        // still gets one status.
        if (name.empty() || known(name)) continue;
        std::string image = json::text(c.as_object(), "image");
        std::string uid = json::randomUid();
        uid.erase(std::remove(uid.begin(), uid.end(), '-'), uid.end());
        // An image of busybox:1.36 yields an imageID starting with busybox@sha256:, and a name
        // without a colon is kept whole because substr then takes everything.
        boost::json::object status{
            {"name", name},
            {"image", image},
            {"imageID", image.substr(0, image.find(':')) + "@sha256:" + uid + uid},
            {"containerID", "containerd://" + uid + uid},
            {"ready", false},
            {"restartCount", 0},
            {"lastState", boost::json::object()},
            {"state", boost::json::object{{"running", boost::json::object{{"startedAt", json::timestamp(now)}}}}}};
        statuses.push_back(std::move(status));
    }
    json::ensureObject(pod, "status")["ephemeralContainerStatuses"] = std::move(statuses);
}

bool isEphemeral(const boost::json::object& pod, const std::string& container) {
    if (const auto* containers = json::findArray(pod, "spec.ephemeralContainers"))
        for (const auto& c : *containers)
            if (c.is_object() && json::text(c.as_object(), "name") == container) return true;
    return false;
}

void stopEphemeralContainer(boost::json::object& pod, const std::string& container, int exitCode,
                            std::chrono::system_clock::time_point now) {
    auto* podStatus = pod.if_contains("status");
    auto* statuses = podStatus && podStatus->is_object() ? podStatus->as_object().if_contains("ephemeralContainerStatuses") : nullptr;
    if (!statuses || !statuses->is_array()) return;
    for (auto& s : statuses->as_array()) {
        if (!s.is_object() || json::text(s.as_object(), "name") != container) continue;
        auto& status = s.as_object();
        // A container that has already terminated has no running state, so a second stop leaves
        // its first exit code and finish time alone.
        const auto* running = json::findObject(status, "state.running");
        if (!running) return;
        boost::json::object terminated{{"exitCode", exitCode},
                                       {"reason", exitCode == 0 ? "Completed" : "Error"},
                                       {"startedAt", json::text(*running, "startedAt")},
                                       {"finishedAt", json::timestamp(now)},
                                       {"containerID", json::text(status, "containerID")}};
        // running points into the state replaced here, so startedAt has to be copied into
        // terminated first.
        status["state"] = boost::json::object{{"terminated", std::move(terminated)}};
        return;
    }
}

}  // namespace kubetest::pods
