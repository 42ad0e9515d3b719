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
// The environment of a container: its literal env values, HOSTNAME and the usual PATH.
std::vector<std::pair<std::string, std::string>> environment(const boost::json::object& pod, const std::string& container);

}  // namespace kubetest::pods
