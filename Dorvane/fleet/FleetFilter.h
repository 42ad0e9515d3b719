// The Fleet window's name and status filters over the grouped contexts.
#pragma once

#include "Dorvane/fleet/FleetGroup.h"
#include "Dorvane/fleet/FleetModel.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::fleet {

enum class FleetStatusFilter { all, reachable, attention, unreachable, probing };

inline constexpr std::array<FleetStatusFilter, 5> allFleetStatusFilters{
    FleetStatusFilter::all, FleetStatusFilter::reachable, FleetStatusFilter::attention, FleetStatusFilter::unreachable,
    FleetStatusFilter::probing};

/// "All", "Reachable", "Needs attention", "Connection issues", "Probing": the raw value and the title.
std::string_view fleetStatusFilterTitle(FleetStatusFilter filter);
/// Exactly one of the five titles; none for any other text.
std::optional<FleetStatusFilter> fleetStatusFilterFromRaw(std::string_view raw);

struct FleetFilterInputs {
    std::string searchText;
    FleetStatusFilter status = FleetStatusFilter::all;
    std::int64_t certWarningDays = 28;
    std::int64_t certCriticalDays = 7;
};

/// Whether a context passes the status filter, by its state (possibly none) and certificate end.
bool passesStatusFilter(FleetStatusFilter filter, const std::optional<FleetModel::ItemState>& state,
                        const std::optional<kube::Timestamp>& notAfter, kube::Timestamp now, std::int64_t windowDays);

/// Groups first, then each group keeps the contexts whose name holds the trimmed search text
/// (case ignored) and that pass the status filter; groups left empty go.
std::vector<FleetGroup> filteredFleetGroups(const std::vector<KubeContextEntry>& contexts,
                                            const std::map<std::string, FleetModel::ItemState>& states,
                                            const std::map<std::string, kube::Timestamp>& expiry,
                                            const FleetFilterInputs& filter, kube::Timestamp now);

} // namespace dorvane::fleet
