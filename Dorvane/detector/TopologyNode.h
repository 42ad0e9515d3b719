// One object of the topology forest, with the objects that hang under it.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/components/StatusSeverity.h"
#include "Dorvane/details/GenericCondition.h"

#include <cstddef>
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
    // What the outline draws of this node and of every node below it, their order included: a
    // subtree of an equal digest draws the same rows, so a view of the last forest may skip it.
    std::size_t digest = 0;

    bool operator==(const TopologyNode&) const = default;
};

} // namespace dorvane::detector
