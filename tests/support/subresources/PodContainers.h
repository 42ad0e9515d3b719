// Which container of a pod a log or exec request means, with the server's answers when it is unclear.
#pragma once

#include <boost/json/object.hpp>

#include <string>
#include <vector>

namespace kubetest::pods {

std::vector<std::string> containerNames(const boost::json::object& pod, const char* field = "spec.containers");
// The container `requested` names, or the only one; throws ApiError 400 when none is named among several
// or the name is not one of the pod's.
std::string pickContainer(const boost::json::object& pod, const std::string& requested);
// A pod the scheduler has not placed: Pending and without a node.
bool unscheduled(const boost::json::object& pod);

// Which instance of a container the kubelet serves a log from, as it decides by the container's status.
enum class LogInstance { current, last };
// Throws ApiError 400 with the kubelet's words when there is no log to serve (a container still waiting,
// or no previous instance when `previous`). A container the status does not mention counts as running.
LogInstance logInstance(const boost::json::object& pod, const std::string& container, bool previous);
// Whether the kubelet has a running instance of the container to exec into (as above when unmentioned).
bool running(const boost::json::object& pod, const std::string& container);

// The spec of a container, init container or ephemeral container; null when the pod has none of the name.
const boost::json::object* containerSpec(const boost::json::object& pod, const std::string& container);
// The environment of a container: its literal env values, HOSTNAME and the usual PATH.
std::vector<std::pair<std::string, std::string>> environment(const boost::json::object& pod, const std::string& container);

}  // namespace kubetest::pods
