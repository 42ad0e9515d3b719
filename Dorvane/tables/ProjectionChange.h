// What one projection result changed against the one before it, by position, in the order a table
// model applies it:
//   1. `removed`: positions in the old rows, ascending. Remove them from the last to the first.
//   2. `inserted`: positions in the new rows, ascending. Insert them from the first to the last.
//   3. `changed`: positions in the new rows of rows that stayed and show a new value.
// When the rows that stayed are in another relative order, `reordered` is set and the lists are
// empty: the model changes its layout as a whole, keeping its selection by row id.
#pragma once

#include "Dorvane/watch/ResourceWatcher.h"

#include <cstddef>
#include <vector>

namespace dorvane::tables {

struct ProjectionChange {
    struct Range {
        std::size_t first = 0;
        std::size_t count = 0;
        bool operator==(const Range&) const = default;
    };

    std::vector<Range> removed;
    std::vector<Range> inserted;
    std::vector<Range> changed;
    bool reordered = false;

    bool empty() const { return removed.empty() && inserted.empty() && changed.empty() && !reordered; }
    bool operator==(const ProjectionChange&) const = default;

    // Rows are told apart by id; a row whose pointer differs shows a new value.
    static ProjectionChange between(const std::vector<watch::ResourceWatcher::Row>& before,
                                    const std::vector<watch::ResourceWatcher::Row>& after);
};

} // namespace dorvane::tables
