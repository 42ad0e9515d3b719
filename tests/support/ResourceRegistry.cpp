#include "tests/support/ResourceRegistry.h"

#include <boost/json.hpp>

#include <algorithm>

namespace kubetest {
namespace {

const std::vector<std::string> standardVerbs{"create", "delete", "deletecollection", "get",
                                             "list",   "patch",  "update",           "watch"};

ResourceType builtin(std::string group, std::string version, std::string resource, std::string kind,
                     bool namespaced, std::vector<std::string> shortNames = {},
                     std::vector<std::string> subresources = {}, std::vector<std::string> categories = {}) {
    ResourceType type;
    type.group = std::move(group);
    type.version = std::move(version);
    type.resource = std::move(resource);
    type.singular = type.kind = std::move(kind);
    std::transform(type.singular.begin(), type.singular.end(), type.singular.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    type.namespaced = namespaced;
    type.shortNames = std::move(shortNames);
    type.subresources = std::move(subresources);
    type.categories = std::move(categories);
    type.verbs = standardVerbs;
    return type;
}

std::string text(const boost::json::value* value) {
    return value && value->is_string() ? std::string(value->as_string()) : std::string();
}

std::vector<std::string> texts(const boost::json::value* value) {
    std::vector<std::string> out;
    if (value && value->is_array())
        for (const auto& item : value->as_array())
            if (item.is_string()) out.emplace_back(item.as_string());
    return out;
}

}  // namespace

bool ResourceType::hasSubresource(const std::string& name) const {
    return std::find(subresources.begin(), subresources.end(), name) != subresources.end();
}

ResourceRegistry::ResourceRegistry() {
    const std::vector<std::string> all{"all"};
    add(builtin("", "v1", "bindings", "Binding", true));
    types_.back().verbs = {"create"};
    add(builtin("", "v1", "componentstatuses", "ComponentStatus", false, {"cs"}));
    types_.back().verbs = {"get", "list"};
    add(builtin("", "v1", "configmaps", "ConfigMap", true, {"cm"}));
    add(builtin("", "v1", "endpoints", "Endpoints", true, {"ep"}));
    types_.back().singular = "endpoints";
    add(builtin("", "v1", "events", "Event", true, {"ev"}));
    add(builtin("", "v1", "limitranges", "LimitRange", true, {"limits"}));
    add(builtin("", "v1", "namespaces", "Namespace", false, {"ns"}, {"finalize", "status"}));
    types_.back().verbs = {"create", "delete", "get", "list", "patch", "update", "watch"};
    add(builtin("", "v1", "nodes", "Node", false, {"no"}, {"proxy", "status"}));
    add(builtin("", "v1", "persistentvolumeclaims", "PersistentVolumeClaim", true, {"pvc"}, {"status"}));
    add(builtin("", "v1", "persistentvolumes", "PersistentVolume", false, {"pv"}, {"status"}));
    add(builtin("", "v1", "pods", "Pod", true, {"po"},
                {"attach", "binding", "ephemeralcontainers", "eviction", "exec", "log", "portforward", "proxy", "status"}, all));
    add(builtin("", "v1", "podtemplates", "PodTemplate", true));
    add(builtin("", "v1", "replicationcontrollers", "ReplicationController", true, {"rc"}, {"scale", "status"}, all));
    add(builtin("", "v1", "secrets", "Secret", true));
    add(builtin("", "v1", "resourcequotas", "ResourceQuota", true, {"quota"}, {"status"}));
    add(builtin("", "v1", "serviceaccounts", "ServiceAccount", true, {"sa"}, {"token"}));
    add(builtin("", "v1", "services", "Service", true, {"svc"}, {"proxy", "status"}, all));
    add(builtin("apps", "v1", "controllerrevisions", "ControllerRevision", true));
    add(builtin("apps", "v1", "daemonsets", "DaemonSet", true, {"ds"}, {"status"}, all));
    add(builtin("apps", "v1", "deployments", "Deployment", true, {"deploy"}, {"scale", "status"}, all));
    add(builtin("apps", "v1", "replicasets", "ReplicaSet", true, {"rs"}, {"scale", "status"}, all));
    add(builtin("apps", "v1", "statefulsets", "StatefulSet", true, {"sts"}, {"scale", "status"}, all));
    add(builtin("events.k8s.io", "v1", "events", "Event", true, {"ev"}));
    add(builtin("authentication.k8s.io", "v1", "selfsubjectreviews", "SelfSubjectReview", false));
    types_.back().verbs = {"create"};
    add(builtin("authentication.k8s.io", "v1", "tokenreviews", "TokenReview", false));
    types_.back().verbs = {"create"};
    add(builtin("authorization.k8s.io", "v1", "selfsubjectaccessreviews", "SelfSubjectAccessReview", false));
    types_.back().verbs = {"create"};
    add(builtin("authorization.k8s.io", "v1", "selfsubjectrulesreviews", "SelfSubjectRulesReview", false));
    types_.back().verbs = {"create"};
    add(builtin("autoscaling", "v2", "horizontalpodautoscalers", "HorizontalPodAutoscaler", true, {"hpa"},
                {"status"}, all));
    add(builtin("autoscaling", "v1", "horizontalpodautoscalers", "HorizontalPodAutoscaler", true, {"hpa"},
                {"status"}, all));
    add(builtin("batch", "v1", "cronjobs", "CronJob", true, {"cj"}, {"status"}, all));
    add(builtin("batch", "v1", "jobs", "Job", true, {}, {"status"}, all));
    add(builtin("certificates.k8s.io", "v1", "certificatesigningrequests", "CertificateSigningRequest", false, {"csr"},
                {"approval", "status"}));
    add(builtin("networking.k8s.io", "v1", "ingressclasses", "IngressClass", false));
    add(builtin("networking.k8s.io", "v1", "ingresses", "Ingress", true, {"ing"}, {"status"}));
    add(builtin("networking.k8s.io", "v1", "networkpolicies", "NetworkPolicy", true, {"netpol"}));
    add(builtin("policy", "v1", "poddisruptionbudgets", "PodDisruptionBudget", true, {"pdb"}, {"status"}));
    add(builtin("rbac.authorization.k8s.io", "v1", "clusterrolebindings", "ClusterRoleBinding", false));
    add(builtin("rbac.authorization.k8s.io", "v1", "clusterroles", "ClusterRole", false));
    add(builtin("rbac.authorization.k8s.io", "v1", "rolebindings", "RoleBinding", true));
    add(builtin("rbac.authorization.k8s.io", "v1", "roles", "Role", true));
    add(builtin("storage.k8s.io", "v1", "storageclasses", "StorageClass", false, {"sc"}));
    add(builtin("apiextensions.k8s.io", "v1", "customresourcedefinitions", "CustomResourceDefinition", false,
                {"crd", "crds"}, {"status"}, {"api-extensions"}));
    add(builtin("coordination.k8s.io", "v1", "leases", "Lease", true));
    add(builtin("discovery.k8s.io", "v1", "endpointslices", "EndpointSlice", true));
    add(builtin("admissionregistration.k8s.io", "v1", "mutatingwebhookconfigurations", "MutatingWebhookConfiguration",
                false, {}, {}, {"api-extensions"}));
    add(builtin("admissionregistration.k8s.io", "v1", "validatingwebhookconfigurations",
                "ValidatingWebhookConfiguration", false, {}, {}, {"api-extensions"}));
    add(builtin("apiregistration.k8s.io", "v1", "apiservices", "APIService", false, {}, {"status"}, {"api-extensions"}));
    add(builtin("flowcontrol.apiserver.k8s.io", "v1", "flowschemas", "FlowSchema", false, {}, {"status"}));
    add(builtin("flowcontrol.apiserver.k8s.io", "v1", "prioritylevelconfigurations", "PriorityLevelConfiguration", false,
                {}, {"status"}));
    add(builtin("node.k8s.io", "v1", "runtimeclasses", "RuntimeClass", false));
    add(builtin("scheduling.k8s.io", "v1", "priorityclasses", "PriorityClass", false, {"pc"}));
}

void ResourceRegistry::add(ResourceType type) {
    types_.push_back(std::move(type));
}

std::optional<ResourceType> ResourceRegistry::find(const std::string& group, const std::string& version,
                                                   const std::string& resource) const {
    std::lock_guard lock(mutex_);
    for (const auto& type : types_)
        if (type.group == group && type.version == version && type.resource == resource) return type;
    return std::nullopt;
}

std::optional<ResourceType> ResourceRegistry::find(const ResourceId& id) const {
    std::lock_guard lock(mutex_);
    for (const auto& type : types_)
        if (type.group == id.group && type.resource == id.resource) return type;
    return std::nullopt;
}

std::optional<ResourceType> ResourceRegistry::findKind(const std::string& group, const std::string& kind) const {
    std::lock_guard lock(mutex_);
    for (const auto& type : types_)
        if (type.group == group && type.kind == kind) return type;
    return std::nullopt;
}

std::vector<ResourceType> ResourceRegistry::all() const {
    std::lock_guard lock(mutex_);
    return types_;
}

std::vector<std::string> ResourceRegistry::groups() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& type : types_)
        if (std::find(out.begin(), out.end(), type.group) == out.end()) out.push_back(type.group);
    return out;
}

std::vector<std::string> ResourceRegistry::versions(const std::string& group) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& type : types_)
        if (type.group == group && std::find(out.begin(), out.end(), type.version) == out.end())
            out.push_back(type.version);
    return out;
}

void ResourceRegistry::applyDefinition(const boost::json::object& definition) {
    const auto* spec = definition.if_contains("spec");
    if (!spec || !spec->is_object()) return;
    const auto& s = spec->as_object();
    const auto* names = s.if_contains("names");
    if (!names || !names->is_object()) return;
    const auto& n = names->as_object();
    ResourceType base;
    base.group = text(s.if_contains("group"));
    base.resource = text(n.if_contains("plural"));
    base.kind = text(n.if_contains("kind"));
    base.singular = text(n.if_contains("singular"));
    if (base.singular.empty()) {
        base.singular = base.kind;
        std::transform(base.singular.begin(), base.singular.end(), base.singular.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    base.namespaced = text(s.if_contains("scope")) != "Cluster";
    base.shortNames = texts(n.if_contains("shortNames"));
    base.categories = texts(n.if_contains("categories"));
    base.verbs = standardVerbs;
    base.custom = true;
    if (base.group.empty() || base.resource.empty() || base.kind.empty()) return;

    std::vector<ResourceType> served;
    if (const auto* versions = s.if_contains("versions"); versions && versions->is_array()) {
        // The storage version is preferred, as discovery lists it first.
        for (int pass = 0; pass < 2; ++pass)
            for (const auto& v : versions->as_array()) {
                if (!v.is_object()) continue;
                const auto& version = v.as_object();
                const auto* isServed = version.if_contains("served");
                if (isServed && isServed->is_bool() && !isServed->as_bool()) continue;
                const auto* storage = version.if_contains("storage");
                bool isStorage = storage && storage->is_bool() && storage->as_bool();
                if ((pass == 0) != isStorage) continue;
                ResourceType type = base;
                type.version = text(version.if_contains("name"));
                if (type.version.empty()) continue;
                if (const auto* sub = version.if_contains("subresources"); sub && sub->is_object()) {
                    if (sub->as_object().contains("status")) type.subresources.push_back("status");
                    if (sub->as_object().contains("scale")) type.subresources.push_back("scale");
                    std::sort(type.subresources.begin(), type.subresources.end());
                }
                if (const auto* columns = version.if_contains("additionalPrinterColumns"); columns && columns->is_array())
                    type.printerColumns = columns->as_array();
                served.push_back(std::move(type));
            }
    }
    std::lock_guard lock(mutex_);
    std::erase_if(types_, [&](const ResourceType& t) { return t.custom && t.group == base.group && t.resource == base.resource; });
    for (auto& type : served) types_.push_back(std::move(type));
}

void ResourceRegistry::removeDefinition(const boost::json::object& definition) {
    const auto* spec = definition.if_contains("spec");
    if (!spec || !spec->is_object()) return;
    std::string group = text(spec->as_object().if_contains("group"));
    std::string plural;
    if (const auto* names = spec->as_object().if_contains("names"); names && names->is_object())
        plural = text(names->as_object().if_contains("plural"));
    std::lock_guard lock(mutex_);
    std::erase_if(types_, [&](const ResourceType& t) { return t.custom && t.group == group && t.resource == plural; });
}

void ResourceRegistry::serve(ResourceType type) {
    std::lock_guard lock(mutex_);
    add(std::move(type));
}

void ResourceRegistry::withdraw(const std::string& group) {
    std::lock_guard lock(mutex_);
    std::erase_if(types_, [&](const ResourceType& t) { return t.group == group; });
}

}  // namespace kubetest
