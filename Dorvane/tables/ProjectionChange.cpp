#include "Dorvane/tables/ProjectionChange.h"

namespace dorvane::tables {

ProjectionChange ProjectionChange::between(const std::vector<watch::ResourceWatcher::Row>& before,
                                           const std::vector<watch::ResourceWatcher::Row>& after)
{
    return between(
        before, after, [](const watch::ResourceWatcher::Row& row) -> std::string_view { return row->id; },
        [](const watch::ResourceWatcher::Row& old, const watch::ResourceWatcher::Row& now) { return old != now; });
}

} // namespace dorvane::tables
