#include "Dorvane/components/PodDisplayStatus.h"

namespace dorvane::components {
namespace {

const kube::ContainerStateTerminated* terminatedState(const kube::ContainerStatus& status)
{
    return status.state && status.state->terminated ? &*status.state->terminated : nullptr;
}

const kube::ContainerStateWaiting* waitingState(const kube::ContainerStatus& status)
{
    return status.state && status.state->waiting ? &*status.state->waiting : nullptr;
}

} // namespace

StatusSeverity PodDisplayStatus::reasonSeverity(std::string_view reason)
{
    if (reason.find("BackOff") != std::string_view::npos || reason.starts_with("Err") ||
        reason.find("Error") != std::string_view::npos || reason.find("Invalid") != std::string_view::npos)
        return StatusSeverity::error;
    if (reason == "ContainerCreating" || reason == "PodInitializing" || reason == "Pending")
        return StatusSeverity::progressing;
    return StatusSeverity::warning;
}

std::optional<std::string> PodDisplayStatus::containerReason(const kube::Pod& pod)
{
    if (!pod.status)
        return std::nullopt;
    for (const kube::ContainerStatus& container : pod.status->containerStatuses) {
        if (const auto* waiting = waitingState(container); waiting && waiting->reason)
            return *waiting->reason;
        if (const auto* terminated = terminatedState(container); terminated && terminated->exitCode != 0)
            return terminated->reason.value_or("Error");
    }
    return std::nullopt;
}

std::optional<PodDisplayStatus> PodDisplayStatus::initContainerSummary(const kube::Pod& pod)
{
    if (!pod.status || pod.status->initContainerStatuses.empty())
        return std::nullopt;
    const auto& statuses = pod.status->initContainerStatuses;
    std::size_t completed = 0;
    for (const kube::ContainerStatus& container : statuses) {
        if (const auto* terminated = terminatedState(container)) {
            if (terminated->exitCode != 0)
                return PodDisplayStatus{"Init:" + terminated->reason.value_or("Error"), StatusSeverity::error};
            ++completed;
            continue;
        }
        if (const auto* waiting = waitingState(container); waiting && waiting->reason &&
                                                           *waiting->reason != "PodInitializing")
            return PodDisplayStatus{"Init:" + *waiting->reason, reasonSeverity(*waiting->reason)};
    }
    if (completed < statuses.size())
        return PodDisplayStatus{"Init:" + std::to_string(completed) + "/" + std::to_string(statuses.size()),
                                StatusSeverity::progressing};
    return std::nullopt;
}

PodDisplayStatus::ReadyCounts PodDisplayStatus::readyCounts(const kube::Pod& pod)
{
    ReadyCounts counts;
    if (pod.status) {
        for (const kube::ContainerStatus& container : pod.status->containerStatuses)
            counts.ready += container.ready ? 1 : 0;
    }
    if (pod.spec)
        counts.total = pod.spec->containers.size();
    else if (pod.status)
        counts.total = pod.status->containerStatuses.size();
    return counts;
}

PodDisplayStatus PodDisplayStatus::of(const kube::Pod& pod)
{
    if (pod.metadata && pod.metadata->deletionTimestamp)
        return {"Terminating", StatusSeverity::terminating};
    if (pod.status && pod.status->reason == "Evicted")
        return {"Evicted", StatusSeverity::error};
    if (auto summary = initContainerSummary(pod))
        return *summary;

    const std::string phase = pod.status && pod.status->phase ? *pod.status->phase : "Unknown";
    if (phase == "Succeeded")
        return {"Completed", StatusSeverity::inactive};
    if (phase == "Failed")
        return {containerReason(pod).value_or("Failed"), StatusSeverity::error};
    if (phase == "Pending") {
        if (auto reason = containerReason(pod))
            return {*reason, reasonSeverity(*reason)};
        return {"Pending", StatusSeverity::progressing};
    }
    if (phase == "Running") {
        if (auto reason = containerReason(pod))
            return {*reason, reasonSeverity(*reason)};
        const ReadyCounts counts = readyCounts(pod);
        return {"Running", counts.ready == counts.total ? StatusSeverity::ok : StatusSeverity::warning};
    }
    return {phase, StatusSeverity::unknown};
}

} // namespace dorvane::components
