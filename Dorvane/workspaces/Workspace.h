// A saved layout of live panes, shown in a window of its own bound to one kubeconfig context.
#pragma once

#include "Dorvane/workspaces/WorkspacePane.h"

#include <optional>
#include <string>
#include <vector>

namespace dorvane::workspaces {

struct Workspace {
    WorkspaceID id = freshWorkspaceID();
    std::string name;
    std::optional<std::string> context; // none (or empty): the default context
    std::vector<WorkspacePane> panes;
    bool presentation = false;

    bool operator==(const Workspace&) const = default;
    std::size_t hash() const;
};

} // namespace dorvane::workspaces
