#include "Dorvane/details/PodDiagnostics.h"

#include "Dorvane/details/ConditionResource.h"
#include "Dorvane/details/EventOrder.h"
#include "Dorvane/tables/PodStatusSeverity.h"

#include <algorithm>
#include <set>
#include <vector>

namespace dorvane::details::PodDiagnostics {
namespace {

using components::StatusSeverity;

// Lower first: failed, then degraded waits, then running but not ready, then other waits, then fine.
int containerRank(const kube::ContainerStatus& status)
{
    const auto& state = status.state;
    if (state && state->terminated)
        return state->terminated->exitCode != 0 ? 0 : 4;
    if (state && state->waiting) {
        const auto graded = tables::podStatusSeverity(state->waiting->reason.value_or(""), "", false);
        if (graded == StatusSeverity::error)
            return 0;
        return graded == StatusSeverity::warning ? 1 : 3;
    }
    return status.ready ? 4 : 2;
}

void appendContainerIssues(std::vector<Issue>& out, const std::string& group,
                           const std::vector<kube::ContainerStatus>& statuses)
{
    std::vector<const kube::ContainerStatus*> sorted;
    for (const auto& status : statuses)
        sorted.push_back(&status);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto* a, const auto* b) { return containerRank(*a) < containerRank(*b); });
    for (const auto* status : sorted) {
        const std::string subject = group + " " + status->name + ": ";
        const std::string id = group + ":" + status->name;
        const auto& state = status->state;
        if (state && state->waiting) {
            const auto& waiting = *state->waiting;
            out.push_back({id, subject + waiting.reason.value_or("Waiting"), waiting.message.value_or(""),
                           tables::podStatusSeverity(waiting.reason.value_or(""), "", false)});
        } else if (state && state->terminated && state->terminated->exitCode != 0) {
            const auto& terminated = *state->terminated;
            out.push_back({id,
                           subject + terminated.reason.value_or("Exited") + " (" +
                               std::to_string(terminated.exitCode) + ")",
                           terminated.message.value_or(""), StatusSeverity::error});
        } else if (state && state->running && !status->ready) {
            out.push_back({id, subject + "Not ready", "", StatusSeverity::warning});
        }
    }
}

} // namespace

std::string_view Issue::category() const
{
    const std::string_view text = id;
    return text.substr(0, text.find(':'));
}

std::vector<Issue> issues(const kube::Pod& pod, const std::vector<kube::Event>& events)
{
    std::vector<Issue> out;
    if (const auto& status = pod.status) {
        appendContainerIssues(out, "Init container", status->initContainerStatuses);
        appendContainerIssues(out, "Container", status->containerStatuses);
        for (const auto& condition : status->conditions) {
            const bool problem = condition.type == "DisruptionTarget"
                                     ? condition.status == "True"
                                     : details::ConditionResource::pod().isProblem(condition.type, condition.status) ==
                                           std::optional<bool>(true);
            if (problem)
                out.push_back({"condition:" + condition.type,
                               condition.type + ": " + condition.reason.value_or(condition.status),
                               condition.message.value_or(""), StatusSeverity::warning});
        }
    }
    // The latest Warning; the first of equal times stays.
    const kube::Event* latest = nullptr;
    for (const auto& event : events) {
        if (details::isWarningEvent(event) && (!latest || details::eventTime(event) > details::eventTime(*latest)))
            latest = &event;
    }
    if (latest)
        out.push_back({"event", "Warning event: " + latest->reason.value_or("Warning"), latest->message.value_or(""),
                       StatusSeverity::warning});
    return out;
}

std::vector<Issue> summary(const std::vector<Issue>& issues)
{
    std::vector<Issue> out;
    std::set<std::string_view> seen;
    for (const auto& issue : issues) {
        if (seen.insert(issue.category()).second)
            out.push_back(issue);
    }
    return out;
}

} // namespace dorvane::details::PodDiagnostics
