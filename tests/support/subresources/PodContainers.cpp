/*
 * Answers questions about the containers of a pod given as a JSON object: which one a request
 * means, which instance of it has a log, whether it runs and what environment it sees. Questions
 * about the spec and about the status share one lookup by name, which goes through several lists
 * in order. Nothing here keeps state or changes the pod, and the pointers handed out point into
 * it, so the pod must outlive them.
 */
#include "tests/support/subresources/PodContainers.h"

#include "tests/support/ApiError.h"
#include "tests/support/Json.h"

#include <boost/json.hpp>

#include <algorithm>
#include <initializer_list>

namespace kubetest::pods {
namespace {

// An empty list gives "[]", and the names a and b give "[a b]".
std::string bracketed(const std::vector<std::string>& names) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) out += (i ? " " : "") + names[i];
    return out + "]";
}

// The first entry named `name` in the pod's lists at `fields`.
const boost::json::object* named(const boost::json::object& pod, std::initializer_list<const char*> fields, const std::string& name) {
    // A list the pod lacks is skipped, and so is an entry that is not an object. The order of
    // `fields` matters: a name present in two lists resolves to the earlier list.
    for (const char* field : fields)
        if (const auto* entries = json::findArray(pod, field))
            for (const auto& entry : *entries)
                if (entry.is_object() && json::text(entry.as_object(), "name") == name) return &entry.as_object();
    return nullptr;
}

const boost::json::object* statusOf(const boost::json::object& pod, const std::string& container) {
    return named(pod, {"status.containerStatuses", "status.initContainerStatuses", "status.ephemeralContainerStatuses"}, container);
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

// A missing phase counts as Pending, so a pod with neither a node name nor a status is
// unscheduled.
bool unscheduled(const boost::json::object& pod) {
    return json::text(pod, "spec.nodeName").empty() && json::text(pod, "status.phase", "Pending") == "Pending";
}

LogInstance logInstance(const boost::json::object& pod, const std::string& container, bool previous) {
    const auto* status = statusOf(pod, container);
    std::string where = "container " + quoted(container) + " in pod " + quoted(json::text(pod, "metadata.name"));
    bool lastTerminated = status && json::findObject(*status, "lastState.terminated");
    if (previous) {
        // A container without a status entry is not refused here, as the status cannot tell
        // whether it ran before. The caller then has to check that it has a previous log.
        if (status && !lastTerminated)
            throw ApiError::badRequest("previous terminated container " + quoted(container) + " in pod " +
                                       quoted(json::text(pod, "metadata.name")) + " not found");
        return LogInstance::last;
    }
    if (!status || json::findObject(*status, "state.running") || json::findObject(*status, "state.terminated"))
        return LogInstance::current;
    // A container waiting between restarts has no current log, so the one of its last run is
    // served instead.
    if (lastTerminated) return LogInstance::last;
    const auto* waiting = json::findObject(*status, "state.waiting");
    if (!waiting) throw ApiError::badRequest(where + " is waiting to start - no logs yet");
    std::string reason = json::text(*waiting, "reason");
    // Two reasons are put into words. Others go out as they are, so ContainerCreating ends the
    // message with "is waiting to start: ContainerCreating".
    if (reason == "ErrImagePull") reason = "image can't be pulled";
    else if (reason == "ImagePullBackOff") reason = "trying and failing to pull image";
    throw ApiError::badRequest(where + " is waiting to start: " + reason);
}

bool running(const boost::json::object& pod, const std::string& container) {
    const auto* status = statusOf(pod, container);
    return !status || json::findObject(*status, "state.running");
}

const boost::json::object* containerSpec(const boost::json::object& pod, const std::string& container) {
    return named(pod, {"spec.containers", "spec.initContainers", "spec.ephemeralContainers"}, container);
}

std::vector<std::string> containerNames(const boost::json::object& pod, const char* field) {
    std::vector<std::string> out;
    if (const auto* containers = json::findArray(pod, field))
        for (const auto& c : *containers)
            if (c.is_object()) out.push_back(json::text(c.as_object(), "name"));
    return out;
}

std::string pickContainer(const boost::json::object& pod, const std::string& requested) {
    std::string podName = json::text(pod, "metadata.name");
    auto names = containerNames(pod);
    auto init = containerNames(pod, "spec.initContainers");
    auto ephemeral = containerNames(pod, "spec.ephemeralContainers");
    // Only regular containers count for the default: one of them beside two init containers is
    // picked without a name. With several, or none, the message lists the choices, and init and
    // ephemeral containers are mentioned only when there are some.
    if (requested.empty()) {
        if (names.size() == 1) return names.front();
        std::string message = "a container name must be specified for pod " + podName + ", choose one of: " + bracketed(names);
        if (!init.empty()) message += " or one of the init containers: " + bracketed(init);
        if (!ephemeral.empty()) message += " or one of the ephemeral containers: " + bracketed(ephemeral);
        throw ApiError::badRequest(message);
    }
    auto has = [&](const std::vector<std::string>& list) { return std::find(list.begin(), list.end(), requested) != list.end(); };
    if (!has(names) && !has(init) && !has(ephemeral))
        throw ApiError::badRequest("container " + requested + " is not valid for pod " + podName);
    return requested;
}

std::vector<std::pair<std::string, std::string>> environment(const boost::json::object& pod, const std::string& container) {
    std::vector<std::pair<std::string, std::string>> out{
        {"PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"},
        {"HOSTNAME", json::text(pod, "metadata.name")}};
    // Entries without a literal `value`, such as those with `valueFrom`, are left out. Values are
    // appended and never replace earlier ones, so a container that sets PATH has two PATH entries,
    // its own second.
    if (const auto* spec = containerSpec(pod, container))
        if (const auto* env = json::findArray(*spec, "env"))
            for (const auto& e : *env)
                if (e.is_object() && e.as_object().contains("value"))
                    out.emplace_back(json::text(e.as_object(), "name"), json::text(e.as_object(), "value"));
    out.emplace_back("HOME", "/root");
    return out;
}

}  // namespace kubetest::pods
