#include "Dorvane/client/ResourceNavigator.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace dorvane::client {

const std::vector<std::string_view>& ResourceNavigator::sectionTitles()
{
    static const std::vector<std::string_view> titles{"Workloads", "Network", "Storage", "Config", "Access", "Cluster"};
    return titles;
}

const std::vector<ResourceNavigator::CuratedKind>& ResourceNavigator::curatedKinds()
{
    static const std::vector<CuratedKind> table{
        {"Workloads", "", "pods"},
        {"Workloads", "apps", "deployments"},
        {"Workloads", "apps", "statefulsets"},
        {"Workloads", "apps", "daemonsets"},
        {"Workloads", "apps", "replicasets"},
        {"Workloads", "batch", "jobs"},
        {"Workloads", "batch", "cronjobs"},
        {"Network", "", "services"},
        {"Network", "discovery.k8s.io", "endpointslices"},
        {"Network", "networking.k8s.io", "ingresses"},
        {"Network", "networking.k8s.io", "ingressclasses"},
        {"Network", "networking.k8s.io", "networkpolicies"},
        {"Storage", "", "persistentvolumeclaims"},
        {"Storage", "", "persistentvolumes"},
        {"Storage", "storage.k8s.io", "storageclasses"},
        {"Storage", "storage.k8s.io", "volumeattachments"},
        {"Config", "", "configmaps"},
        {"Config", "", "secrets"},
        {"Config", "", "resourcequotas"},
        {"Config", "", "limitranges"},
        {"Config", "autoscaling", "horizontalpodautoscalers"},
        {"Config", "policy", "poddisruptionbudgets"},
        {"Access", "", "serviceaccounts"},
        {"Access", "rbac.authorization.k8s.io", "roles"},
        {"Access", "rbac.authorization.k8s.io", "rolebindings"},
        {"Access", "rbac.authorization.k8s.io", "clusterroles"},
        {"Access", "rbac.authorization.k8s.io", "clusterrolebindings"},
        {"Cluster", "", "nodes"},
        {"Cluster", "", "namespaces"},
        {"Cluster", "", "events"},
        {"Cluster", "apiextensions.k8s.io", "customresourcedefinitions"},
    };
    return table;
}

const std::set<std::string, std::less<>>& ResourceNavigator::builtInGroups()
{
    static const std::set<std::string, std::less<>> groups{
        "",
        "apps",
        "batch",
        "autoscaling",
        "policy",
        "events.k8s.io",
        "networking.k8s.io",
        "storage.k8s.io",
        "discovery.k8s.io",
        "rbac.authorization.k8s.io",
        "apiextensions.k8s.io",
        "apiregistration.k8s.io",
        "coordination.k8s.io",
        "node.k8s.io",
        "scheduling.k8s.io",
        "certificates.k8s.io",
        "admissionregistration.k8s.io",
        "authentication.k8s.io",
        "authorization.k8s.io",
        "flowcontrol.apiserver.k8s.io",
        "resource.k8s.io",
        "internal.apiserver.k8s.io",
        "storagemigration.k8s.io",
    };
    return groups;
}

bool ResourceNavigator::isBuiltInGroup(std::string_view group) { return builtInGroups().contains(group); }

ResourceNavigator::ResourceNavigator(const std::vector<ResourceKind>& kinds)
{
    // A duplicate group and resource keeps its first kind.
    std::unordered_map<std::string, const ResourceKind*> index;
    for (const auto& kind : kinds)
        index.try_emplace(kind.group + "|" + kind.resource, &kind);

    std::map<std::string_view, std::vector<ResourceKind>> bySection;
    std::unordered_set<std::string> placed;
    for (const auto& row : curatedKinds()) {
        auto found = index.find(std::string(row.group) + "|" + std::string(row.resource));
        if (found == index.end())
            continue;
        bySection[row.section].push_back(*found->second);
        placed.insert(found->second->id());
    }
    for (auto title : sectionTitles()) {
        auto found = bySection.find(title);
        if (found != bySection.end())
            curated_.push_back(Section{std::string(title), std::move(found->second)});
    }

    std::map<std::string, std::vector<ResourceKind>> byGroup; // sorted by title
    for (const auto& kind : kinds) {
        if (placed.contains(kind.id()))
            continue;
        if (isBuiltInGroup(kind.group))
            system_.push_back(kind);
        else
            byGroup[kind.group].push_back(kind);
    }
    for (auto& [group, members] : byGroup) {
        std::stable_sort(members.begin(), members.end(),
                         [](const ResourceKind& a, const ResourceKind& b) { return a.kind < b.kind; });
        customResources_.push_back(Section{group, std::move(members)});
    }
    std::stable_sort(system_.begin(), system_.end(),
                     [](const ResourceKind& a, const ResourceKind& b) { return a.id() < b.id(); });
}

} // namespace dorvane::client
