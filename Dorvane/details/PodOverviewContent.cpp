#include "Dorvane/details/PodOverviewContent.h"

#include "Dorvane/components/AgeFormat.h"
#include "Dorvane/details/ConditionResource.h"
#include "Dorvane/details/EventOrder.h"
#include "Dorvane/details/PodConditionOrder.h"

#include <algorithm>

namespace dorvane::details {

namespace {

using MetadataRow = GenericOverviewContent::MetadataRow;

const boost::json::object* sourceOf(const kube::Volume& volume, std::string_view key)
{
    const auto* found = volume.definition.if_contains(key);
    return found && found->is_object() ? &found->get_object() : nullptr;
}

std::string textOf(const boost::json::object* object, std::string_view key)
{
    if (!object)
        return {};
    const auto* found = object->if_contains(key);
    return found && found->is_string() ? std::string(found->get_string()) : std::string();
}

const kube::ContainerStatus* statusNamed(const std::vector<kube::ContainerStatus>& statuses, const std::string& name)
{
    for (const auto& status : statuses) {
        if (status.name == name)
            return &status;
    }
    return nullptr;
}

} // namespace

std::pair<std::string, std::string> PodOverviewContent::volumeSummary(const kube::Volume& volume)
{
    if (const auto* source = sourceOf(volume, "configMap"))
        return {"ConfigMap", textOf(source, "name")};
    if (const auto* source = sourceOf(volume, "secret"))
        return {"Secret", textOf(source, "secretName")};
    if (const auto* source = sourceOf(volume, "persistentVolumeClaim"))
        return {"PVC", textOf(source, "claimName")};
    if (const auto* source = sourceOf(volume, "hostPath"))
        return {"HostPath", textOf(source, "path")};
    if (sourceOf(volume, "emptyDir"))
        return {"EmptyDir", ""};
    if (const auto* source = sourceOf(volume, "projected")) {
        const auto* sources = source->if_contains("sources");
        const std::size_t count = sources && sources->is_array() ? sources->get_array().size() : 0;
        return {"Projected", std::to_string(count) + " sources"};
    }
    if (sourceOf(volume, "downwardAPI"))
        return {"DownwardAPI", ""};
    if (const auto* source = sourceOf(volume, "csi"))
        return {"CSI", textOf(source, "driver")};
    if (const auto* source = sourceOf(volume, "nfs"))
        return {"NFS", textOf(source, "server") + ":" + textOf(source, "path")};
    return {"Other", ""};
}

std::string PodOverviewContent::tolerationSummary(const kube::Toleration& toleration)
{
    std::vector<std::string> parts;
    if (toleration.key)
        parts.push_back(*toleration.key);
    if (toleration.operatorName)
        parts.push_back(*toleration.operatorName);
    if (toleration.value)
        parts.push_back(*toleration.value);
    if (toleration.effect)
        parts.push_back(":" + *toleration.effect);
    if (toleration.tolerationSeconds)
        parts.push_back("for " + std::to_string(*toleration.tolerationSeconds) + "s");
    if (parts.empty())
        return "(all taints)";
    std::string text;
    for (const auto& part : parts)
        text += (text.empty() ? "" : " ") + part;
    return text;
}

std::string PodOverviewContent::historyKey(const kube::Pod& pod)
{
    if (pod.metadata && pod.metadata->uid)
        return *pod.metadata->uid;
    const auto* meta = pod.metadata ? &*pod.metadata : nullptr;
    return (meta && meta->namespaceName ? *meta->namespaceName : "?") + "/" +
           (meta && meta->name ? *meta->name : "?");
}

PodOverviewContent PodOverviewContent::of(const kube::Pod& pod, const std::vector<kube::Event>* events,
                                          const std::optional<std::string>& eventsFailure,
                                          const std::vector<ConditionTransition>& transitions, kube::Timestamp now)
{
    PodOverviewContent content;
    const kube::ObjectMeta meta = pod.metadata.value_or(kube::ObjectMeta{});
    const kube::PodSpec spec = pod.spec.value_or(kube::PodSpec{});
    const kube::PodStatus status = pod.status.value_or(kube::PodStatus{});

    if (meta.deletionTimestamp) {
        GenericOverviewContent::Terminating terminating{
            "Terminating for " + components::formatAge(*meta.deletionTimestamp, now), {}};
        if (!meta.finalizers.empty()) {
            std::string list;
            for (const auto& finalizer : meta.finalizers)
                list += (list.empty() ? "" : ", ") + finalizer;
            terminating.finalizers = "finalizers: " + list;
        }
        content.terminating = std::move(terminating);
    }
    for (const auto& owner : meta.ownerReferences)
        content.owners.push_back({owner, owner.kind + "/" + owner.name, "Open " + owner.kind + " " + owner.name,
                                  owner.controller == true});

    auto& rows = content.overviewRows;
    rows.push_back({"Name", meta.name.value_or("?")});
    rows.push_back({"Namespace", meta.namespaceName.value_or("?")});
    if (spec.nodeName)
        rows.push_back({"Node", *spec.nodeName + (status.hostIP ? " (" + *status.hostIP + ")" : "")});
    if (meta.creationTimestamp)
        rows.push_back({"Created", " (" + components::formatAge(*meta.creationTimestamp, now) + " ago)", false,
                        meta.creationTimestamp});
    if (status.startTime)
        rows.push_back({"Started", "", false, status.startTime});
    if (status.podIP)
        rows.push_back({"Pod IP", *status.podIP});
    if (spec.serviceAccountName)
        rows.push_back({"Service account", *spec.serviceAccountName});
    if (status.qosClass)
        rows.push_back({"QoS class", *status.qosClass, false});
    if (spec.restartPolicy)
        rows.push_back({"Restart policy", *spec.restartPolicy, false});
    content.labels = meta.labels;
    content.annotations = meta.annotations;

    content.showsScheduling = !spec.nodeSelector.empty() || !spec.tolerations.empty() || spec.priorityClassName;
    if (spec.priorityClassName)
        content.schedulingRows.push_back({"Priority class", *spec.priorityClassName});
    for (const auto& [key, value] : spec.nodeSelector)
        content.schedulingRows.push_back({"Selector " + key, value});
    content.tolerationsTitle = std::to_string(spec.tolerations.size()) + " tolerations";
    for (const auto& toleration : spec.tolerations)
        content.tolerations.push_back(tolerationSummary(toleration));

    for (auto& condition : sortedPodConditions(status.conditions)) {
        const auto look = ConditionLook::of(ConditionResource::pod().isProblem(condition.type, condition.status));
        std::optional<std::string> age;
        if (condition.lastTransitionTime)
            age = components::formatAge(*condition.lastTransitionTime, now) + " ago";
        content.conditions.push_back({std::move(condition), look, std::move(age)});
    }

    for (const auto& container : spec.initContainers)
        content.initContainers.push_back(
            ContainerSectionContent::of(container, statusNamed(status.initContainerStatuses, container.name), now));
    for (const auto& container : spec.containers)
        content.containers.push_back(
            ContainerSectionContent::of(container, statusNamed(status.containerStatuses, container.name), now));

    content.events.failure = eventsFailure ? std::optional<std::string>(GenericOverviewContent::eventsFailurePrefix +
                                                                        *eventsFailure)
                                           : std::nullopt;
    if (events) {
        content.events.events = *events;
        std::stable_sort(content.events.events.begin(), content.events.events.end(), eventSortsFirst);
        content.events.empty = events->empty() && !eventsFailure;
    } else {
        content.events.loading = !eventsFailure;
    }

    content.showsMetrics = meta.namespaceName && meta.name;
    if (transitions.size() >= 2) {
        for (const auto& transition : transitions)
            content.timeline.push_back(
                {transition.id, transition.type, transition.status, transition.reason, transition.message,
                 transition.transitionTime.value_or(transition.observedAt),
                 ConditionLook::of(ConditionResource::pod().isProblem(transition.type, transition.status)).tint});
    }
    for (const auto& volume : spec.volumes) {
        auto [type, detail] = volumeSummary(volume);
        content.volumes.push_back({volume.name, std::move(type), std::move(detail)});
    }
    return content;
}

} // namespace dorvane::details
