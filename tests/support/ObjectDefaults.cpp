#include "tests/support/ObjectDefaults.h"

#include "tests/support/Json.h"

#include <boost/json.hpp>

namespace kubetest {
namespace {

using boost::json::object;

void fill(object& o, const char* key, boost::json::value v) {
    if (!o.contains(key)) o[key] = std::move(v);
}

// "IfNotPresent" for a pinned tag or digest, "Always" for ":latest" or no tag, as the server decides.
std::string pullPolicy(const std::string& image) {
    auto slash = image.rfind('/');
    auto colon = image.rfind(':');
    bool tagged = colon != std::string::npos && (slash == std::string::npos || colon > slash);
    if (image.find('@') != std::string::npos) return "IfNotPresent";
    if (!tagged || image.substr(colon + 1) == "latest") return "Always";
    return "IfNotPresent";
}

void defaultContainers(object& spec, const char* key) {
    auto* list = spec.if_contains(key);
    if (!list || !list->is_array()) return;
    for (auto& item : list->as_array()) {
        if (!item.is_object()) continue;
        auto& c = item.as_object();
        fill(c, "resources", object());
        fill(c, "terminationMessagePath", "/dev/termination-log");
        fill(c, "terminationMessagePolicy", "File");
        fill(c, "imagePullPolicy", boost::json::string(pullPolicy(json::text(c, "image"))));
        if (auto* ports = c.if_contains("ports"); ports && ports->is_array())
            for (auto& port : ports->as_array())
                if (port.is_object()) fill(port.as_object(), "protocol", "TCP");
    }
}

void defaultPodSpec(object& spec) {
    defaultContainers(spec, "containers");
    defaultContainers(spec, "initContainers");
    fill(spec, "restartPolicy", "Always");
    fill(spec, "terminationGracePeriodSeconds", 30);
    fill(spec, "dnsPolicy", "ClusterFirst");
    fill(spec, "securityContext", object());
    fill(spec, "schedulerName", "default-scheduler");
}

void defaultTemplate(object& o) {
    auto* spec = o.if_contains("spec");
    if (!spec || !spec->is_object()) return;
    auto* tmpl = spec->as_object().if_contains("template");
    if (!tmpl || !tmpl->is_object()) return;
    auto& metadata = json::ensureObject(tmpl->as_object(), "metadata");
    fill(metadata, "creationTimestamp", nullptr);
    defaultPodSpec(json::ensureObject(tmpl->as_object(), "spec"));
}

void defaultDeployment(object& o) {
    auto& spec = json::ensureObject(o, "spec");
    fill(spec, "replicas", 1);
    fill(spec, "revisionHistoryLimit", 10);
    fill(spec, "progressDeadlineSeconds", 600);
    auto& strategy = json::ensureObject(spec, "strategy");
    fill(strategy, "type", "RollingUpdate");
    if (json::text(strategy, "type") == "RollingUpdate") {
        auto& rolling = json::ensureObject(strategy, "rollingUpdate");
        fill(rolling, "maxUnavailable", "25%");
        fill(rolling, "maxSurge", "25%");
    }
    defaultTemplate(o);
}

void defaultService(object& o) {
    auto& spec = json::ensureObject(o, "spec");
    std::string type = json::text(spec, "type", "ClusterIP");
    if (type == "ExternalName") return;
    fill(spec, "sessionAffinity", "None");
    fill(spec, "ipFamilies", boost::json::array{"IPv4"});
    fill(spec, "ipFamilyPolicy", "SingleStack");
    fill(spec, "internalTrafficPolicy", "Cluster");
    if (auto* ports = spec.if_contains("ports"); ports && ports->is_array())
        for (auto& port : ports->as_array()) {
            if (!port.is_object()) continue;
            auto& p = port.as_object();
            fill(p, "protocol", "TCP");
            if (const auto* number = p.if_contains("port")) fill(p, "targetPort", *number);
        }
}

}  // namespace

void applyDefaults(const ResourceType& type, object& o) {
    if (type.custom) return;
    if (type.group == "apps" && type.resource == "deployments") return defaultDeployment(o);
    if (type.group == "apps" || type.group == "batch") return defaultTemplate(o);
    if (!type.group.empty()) return;
    if (type.resource == "services") return defaultService(o);
    if (type.resource == "pods") {
        auto& spec = json::ensureObject(o, "spec");
        defaultPodSpec(spec);
        // A pod's own default, which its templates do not carry.
        fill(spec, "enableServiceLinks", true);
    }
}

}  // namespace kubetest
