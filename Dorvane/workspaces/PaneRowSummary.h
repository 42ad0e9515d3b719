// The short texts of one row of a workspace pane: each cell as text, and up to three of the
// server's standard cells (the name column and wide-output columns left out) joined by " · ".
#pragma once

#include "Dorvane/client/JSONValue.h"
#include "Dorvane/client/KubeTable.h"

#include <string>
#include <vector>

namespace dorvane::workspaces {

struct PaneRowSummary {
    static std::string cellText(const client::JSONValue& cell);
    static std::string summaryText(const std::vector<client::TableColumnDefinition>& columns,
                                   const std::vector<client::JSONValue>& cells);
};

} // namespace dorvane::workspaces
