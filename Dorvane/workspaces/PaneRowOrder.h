// The order a workspace pane shows its rows in: the watcher's own, or newest first (event lists).
#pragma once

#include "Dorvane/watch/RowItem.h"

#include <vector>

namespace dorvane::workspaces {

struct PaneRowOrder {
    /// The rows newest first by creation time, by a stable sort: rows without a time come last and
    /// equal times keep the watcher's order.
    static std::vector<watch::Row> newestFirst(const watch::RowSnapshot& rows);
};

} // namespace dorvane::workspaces
