// What the palette's view tests share: the two workspaces the application lists through its
// workspace seam, with the ids opened recorded.
#pragma once

#include "Dorvane/shell/ui/DorvaneApp.h"

#include <string>
#include <vector>

namespace dorvane::palette::ui::testing {

inline void offerTwoWorkspaces(shell::ui::DorvaneApp& app, std::vector<std::string>& opened)
{
    app.setWorkspaceNavigation(
        [] {
            return std::vector<PaletteWorkspace>{{"0E5A0000-0000-4000-8000-000000000001", "Overview"},
                                                 {"0E5A0000-0000-4000-8000-000000000002", "KaaS Demo"}};
        },
        [&opened](const std::string& id) { opened.push_back("workspace " + id); });
}

} // namespace dorvane::palette::ui::testing
