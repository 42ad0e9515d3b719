// Contexts grouped by the prefix before the last "-" of their names, with the pool of single
// contexts last, and the count line of a group's header.
#pragma once

#include "Dorvane/fleet/FleetModel.h"
#include "Dorvane/session/KubeContextEntry.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::fleet {

struct FleetGroup {
    std::string id;                   // "group|<prefix>", or "ungrouped" for the pool
    std::optional<std::string> title; // the prefix; none for the pool
    std::vector<KubeContextEntry> contexts;
    friend bool operator==(const FleetGroup&, const FleetGroup&) = default;
};

/// The name up to its last "-"; the whole name without one, or when it is the first character.
std::string fleetGroupKey(const std::string& name);

/// Keys with two or more contexts become titled groups in the order the keys are first seen; the
/// single contexts form one pool, appended last.
std::vector<FleetGroup> fleetGroups(const std::vector<KubeContextEntry>& contexts);

/// "<n> reachable · <n> connection issues · <n> probing", parts with a count of 0 left out.
std::string fleetGroupSummary(const FleetGroup& group, const std::map<std::string, FleetModel::ItemState>& states);

} // namespace dorvane::fleet
