// One pane of a workspace: a live list of one kind, optionally limited to a namespace and to
// server-side selectors. An absent text and an empty one are different values.
#pragma once

#include "Dorvane/workspaces/WorkspaceID.h"

#include <cstddef>
#include <optional>
#include <string>

namespace dorvane::workspaces {

struct WorkspacePane {
    WorkspaceID id = freshWorkspaceID();
    std::string kindID;
    std::optional<std::string> namespaceName;
    std::optional<std::string> labelSelector;
    std::optional<std::string> fieldSelector;
    std::optional<std::string> title;

    bool operator==(const WorkspacePane&) const = default;
    std::size_t hash() const;
};

} // namespace dorvane::workspaces
