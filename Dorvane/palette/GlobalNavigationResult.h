// One row of a stand-alone navigation window: a kubeconfig context, a saved workspace, or the
// fleet overview; and the rows a query lists, in that order, matched but never ranked.
#pragma once

#include "Dorvane/palette/CommandPaletteResult.h"

#include <string>
#include <string_view>
#include <vector>

namespace dorvane::palette {

struct GlobalNavigationResult {
    enum class Case { context, workspace, fleet };

    Case kind = Case::fleet;
    std::string name;        // the context's or the workspace's name; "Fleet" for the fleet row
    std::string workspaceID; // workspace: the UUID, upper-case

    static GlobalNavigationResult context(std::string name) { return {Case::context, std::move(name), {}}; }
    static GlobalNavigationResult workspace(const PaletteWorkspace& workspace)
    {
        return {Case::workspace, workspace.name, workspace.id};
    }
    static GlobalNavigationResult fleet() { return {Case::fleet, "Fleet", {}}; }

    /// "ctx:<name>", "ws:<UUID>", "fleet".
    std::string id() const;
    bool operator==(const GlobalNavigationResult&) const = default;

    /// Contexts, then (unless `contextsOnly`) workspaces and the fleet row when `fleetOffered`: each
    /// listed when the query, trimmed of white space and line breaks, is empty or fuzzy-matches it.
    static std::vector<GlobalNavigationResult> results(std::string_view query, const std::vector<std::string>& contexts,
                                                       const std::vector<PaletteWorkspace>& workspaces,
                                                       bool contextsOnly, bool fleetOffered);
};

} // namespace dorvane::palette
