#include "Dorvane/fleet/FleetFilter.h"

#include "Dorvane/client/SpaceTrim.h"
#include "Dorvane/components/UnicodeText.h"
#include "Dorvane/fleet/FleetCardContent.h"

namespace dorvane::fleet {
namespace {

bool snapshotShowsTrouble(const FleetProbe::Snapshot& snapshot)
{
    if (snapshot.nodes && snapshot.nodes->ready < snapshot.nodes->total)
        return true;
    if (snapshot.pods && snapshot.pods->notRunning() > 0)
        return true;
    return snapshot.warnings && snapshot.warnings->recent >= 1;
}

// White space and line breaks off both ends: the space separators and tab, then LF, VT, FF, CR and
// NEL, until neither is left.
std::string trimmedQuery(std::string_view text)
{
    for (;;) {
        auto trimmed = client::trimSpaceSeparators(text);
        while (!trimmed.empty() && (trimmed.front() == '\n' || trimmed.front() == '\r' || trimmed.front() == '\v' || trimmed.front() == '\f'))
            trimmed.remove_prefix(1);
        while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r' || trimmed.back() == '\v' || trimmed.back() == '\f'))
            trimmed.remove_suffix(1);
        if (trimmed.starts_with("\xC2\x85"))
            trimmed.remove_prefix(2);
        if (trimmed.ends_with("\xC2\x85"))
            trimmed.remove_suffix(2);
        if (trimmed.size() == text.size())
            return std::string(trimmed);
        text = trimmed;
    }
}

} // namespace

std::string_view fleetStatusFilterTitle(FleetStatusFilter filter)
{
    switch (filter) {
    case FleetStatusFilter::all: return "All";
    case FleetStatusFilter::reachable: return "Reachable";
    case FleetStatusFilter::attention: return "Needs attention";
    case FleetStatusFilter::unreachable: return "Connection issues";
    case FleetStatusFilter::probing: return "Probing";
    }
    return "All";
}

std::optional<FleetStatusFilter> fleetStatusFilterFromRaw(std::string_view raw)
{
    for (const auto filter : allFleetStatusFilters)
        if (fleetStatusFilterTitle(filter) == raw)
            return filter;
    return std::nullopt;
}

bool passesStatusFilter(FleetStatusFilter filter, const std::optional<FleetModel::ItemState>& state,
                        const std::optional<kube::Timestamp>& notAfter, kube::Timestamp now, std::int64_t windowDays)
{
    const bool reachable = state && std::holds_alternative<FleetModel::Reachable>(*state);
    const bool unreachable = state && std::holds_alternative<FleetModel::Unreachable>(*state);
    switch (filter) {
    case FleetStatusFilter::all: return true;
    case FleetStatusFilter::reachable: return reachable;
    case FleetStatusFilter::unreachable: return unreachable;
    case FleetStatusFilter::probing: return !reachable && !unreachable;
    case FleetStatusFilter::attention:
        if (notAfter && certificateNeedsAttention(*notAfter, now, windowDays))
            return true;
        if (unreachable)
            return true;
        return reachable && snapshotShowsTrouble(std::get<FleetModel::Reachable>(*state).snapshot);
    }
    return true;
}

std::vector<FleetGroup> filteredFleetGroups(const std::vector<KubeContextEntry>& contexts,
                                            const std::map<std::string, FleetModel::ItemState>& states,
                                            const std::map<std::string, kube::Timestamp>& expiry,
                                            const FleetFilterInputs& filter, kube::Timestamp now)
{
    const auto query = trimmedQuery(filter.searchText);
    const auto window = certificateWindowDays(filter.certWarningDays, filter.certCriticalDays);
    std::vector<FleetGroup> kept;
    for (auto& group : fleetGroups(contexts)) {
        std::erase_if(group.contexts, [&](const KubeContextEntry& context) {
            if (!query.empty() && !components::containsIgnoringCase(context.name, query))
                return true;
            const auto state = states.find(context.name);
            const auto notAfter = expiry.find(context.name);
            return !passesStatusFilter(filter.status,
                                       state == states.end() ? std::nullopt : std::optional(state->second),
                                       notAfter == expiry.end() ? std::nullopt : std::optional(notAfter->second), now,
                                       window);
        });
        if (!group.contexts.empty())
            kept.push_back(std::move(group));
    }
    return kept;
}

} // namespace dorvane::fleet
