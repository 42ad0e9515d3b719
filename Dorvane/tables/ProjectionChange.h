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
#include <string_view>
#include <unordered_map>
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
    // The same for rows of any type: `id(row)` tells rows apart, `differs(old, now)` says whether a
    // row that stayed shows a new value.
    template <typename Row, typename Id, typename Differs>
    static ProjectionChange between(const std::vector<Row>& before, const std::vector<Row>& after, Id id,
                                    Differs differs);

private:
    static void addPosition(std::vector<Range>& ranges, std::size_t position)
    {
        if (!ranges.empty() && ranges.back().first + ranges.back().count == position)
            ++ranges.back().count;
        else
            ranges.push_back({position, 1});
    }
};

template <typename Row, typename Id, typename Differs>
ProjectionChange ProjectionChange::between(const std::vector<Row>& before, const std::vector<Row>& after, Id id,
                                           Differs differs)
{
    ProjectionChange change;
    // The common case of a refresh: the same ids in the same places.
    if (before.size() == after.size()) {
        bool sameIDs = true;
        for (std::size_t i = 0; i < before.size() && sameIDs; ++i)
            sameIDs = id(before[i]) == id(after[i]);
        if (sameIDs) {
            for (std::size_t i = 0; i < after.size(); ++i) {
                if (differs(before[i], after[i]))
                    addPosition(change.changed, i);
            }
            return change;
        }
    }
    std::unordered_map<std::string_view, std::size_t> oldPosition;
    oldPosition.reserve(before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        oldPosition.emplace(id(before[i]), i);
    std::vector<bool> kept(before.size(), false);
    std::size_t lastKept = 0;
    bool anyKept = false;
    std::vector<std::size_t> changedPositions;
    for (std::size_t i = 0; i < after.size(); ++i) {
        auto found = oldPosition.find(id(after[i]));
        if (found == oldPosition.end()) {
            addPosition(change.inserted, i);
            continue;
        }
        if (anyKept && found->second < lastKept) {
            change = ProjectionChange{};
            change.reordered = true;
            return change;
        }
        anyKept = true;
        lastKept = found->second;
        kept[found->second] = true;
        if (differs(before[found->second], after[i]))
            changedPositions.push_back(i);
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (!kept[i])
            addPosition(change.removed, i);
    }
    for (std::size_t position : changedPositions)
        addPosition(change.changed, position);
    return change;
}

} // namespace dorvane::tables
