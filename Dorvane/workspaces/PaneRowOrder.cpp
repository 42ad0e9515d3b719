#include "Dorvane/workspaces/PaneRowOrder.h"

#include <algorithm>

namespace dorvane::workspaces {

std::vector<watch::Row> PaneRowOrder::newestFirst(const watch::RowSnapshot& rows)
{
    std::vector<watch::Row> ordered(rows.begin(), rows.end());
    std::stable_sort(ordered.begin(), ordered.end(), [](const watch::Row& a, const watch::Row& b) {
        if (!b->created)
            return a->created.has_value();
        return a->created && *a->created > *b->created;
    });
    return ordered;
}

} // namespace dorvane::workspaces
