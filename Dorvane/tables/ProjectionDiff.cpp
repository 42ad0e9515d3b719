#include "Dorvane/tables/ProjectionDiff.h"

namespace dorvane::tables {

watch::RowDiff projectionDiff(const std::vector<watch::ResourceWatcher::Row>& before,
                              const std::vector<watch::ResourceWatcher::Row>& after)
{
    return projectionDiff(
        before, after, [](const watch::ResourceWatcher::Row& row) -> std::string_view { return row->id; },
        [](const watch::ResourceWatcher::Row& old, const watch::ResourceWatcher::Row& now) { return old != now; });
}

} // namespace dorvane::tables
