#include "tests/support/subresources/PodContainers.h"

#include "tests/support/ApiError.h"
#include "tests/support/Json.h"

#include <boost/json.hpp>

#include <algorithm>

namespace kubetest::pods {
namespace {

std::string bracketed(const std::vector<std::string>& names) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) out += (i ? " " : "") + names[i];
    return out + "]";
}

}  // namespace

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
    if (requested.empty()) {
        if (names.size() == 1) return names.front();
        std::string message = "a container name must be specified for pod " + podName + ", choose one of: " + bracketed(names);
        if (!init.empty()) message += " or one of the init containers: " + bracketed(init);
        throw ApiError::badRequest(message);
    }
    if (std::find(names.begin(), names.end(), requested) == names.end() &&
        std::find(init.begin(), init.end(), requested) == init.end())
        throw ApiError::badRequest("container " + requested + " is not valid for pod " + podName);
    return requested;
}

std::vector<std::pair<std::string, std::string>> environment(const boost::json::object& pod, const std::string& container) {
    std::vector<std::pair<std::string, std::string>> out{
        {"PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"},
        {"HOSTNAME", json::text(pod, "metadata.name")}};
    for (const char* field : {"spec.containers", "spec.initContainers"})
        if (const auto* containers = json::findArray(pod, field))
            for (const auto& c : *containers) {
                if (!c.is_object() || json::text(c.as_object(), "name") != container) continue;
                if (const auto* env = json::findArray(c.as_object(), "env"))
                    for (const auto& e : *env)
                        if (e.is_object() && e.as_object().contains("value"))
                            out.emplace_back(json::text(e.as_object(), "name"), json::text(e.as_object(), "value"));
            }
    out.emplace_back("HOME", "/root");
    return out;
}

}  // namespace kubetest::pods
