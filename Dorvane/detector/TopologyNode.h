// One object of the topology forest, with the objects that hang under it.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/components/StatusSeverity.h"
#include "Dorvane/details/GenericCondition.h"

#include <optional>
#include <string>
#include <vector>

namespace dorvane::detector {

struct TopologyNode {
    std::string id; // the object's UID
    client::ResourceKind kind;
    std::string name;
    std::optional<std::string> namespaceName;
    std::optional<std::string> phase;
    std::vector<details::GenericCondition> conditions; // newest transition first
    components::StatusSeverity severity = components::StatusSeverity::ok;
    std::optional<std::vector<TopologyNode>> children; // absent, never empty, without children

    bool operator==(const TopologyNode&) const = default;
};

} // namespace dorvane::detector
