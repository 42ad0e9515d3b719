// The ordered diff from one projection result to the next, by row id, as a table model applies it
// (RowDiff.h). When the rows that stayed are in another relative order (a new sort), the diff is
// `reordered` with empty lists: the model changes its layout as a whole, keeping its selection by id.
#pragma once

#include "Dorvane/watch/ResourceWatcher.h"
#include "Dorvane/watch/RowDiff.h"

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dorvane::tables {

// Rows are told apart by id; a row whose pointer differs shows a new value.
watch::RowDiff projectionDiff(const std::vector<watch::ResourceWatcher::Row>& before,
                              const std::vector<watch::ResourceWatcher::Row>& after);

// The same for rows of any type: `id(row)` tells rows apart, `differs(old, now)` says whether a row
// that stayed shows a new value.
template <typename Row, typename Id, typename Differs>
watch::RowDiff projectionDiff(const std::vector<Row>& before, const std::vector<Row>& after, Id id, Differs differs)
{
    std::vector<std::size_t> removed, inserted, changed;
    // The common case of a refresh: the same ids in the same places.
    if (before.size() == after.size()) {
        bool sameIDs = true;
        for (std::size_t i = 0; i < before.size() && sameIDs; ++i)
            sameIDs = id(before[i]) == id(after[i]);
        if (sameIDs) {
            for (std::size_t i = 0; i < after.size(); ++i) {
                if (differs(before[i], after[i]))
                    changed.push_back(i);
            }
            return {{}, {}, watch::RowDiff::rangesOf(changed), {}};
        }
    }
    std::unordered_map<std::string_view, std::size_t> oldPosition;
    oldPosition.reserve(before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        oldPosition.emplace(id(before[i]), i);
    std::vector<bool> kept(before.size(), false);
    std::size_t lastKept = 0;
    bool anyKept = false;
    for (std::size_t i = 0; i < after.size(); ++i) {
        auto found = oldPosition.find(id(after[i]));
        if (found == oldPosition.end()) {
            inserted.push_back(i);
            continue;
        }
        if (anyKept && found->second < lastKept) {
            watch::RowDiff diff;
            diff.reordered = true;
            return diff;
        }
        anyKept = true;
        lastKept = found->second;
        kept[found->second] = true;
        if (differs(before[found->second], after[i]))
            changed.push_back(i);
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (!kept[i])
            removed.push_back(i);
    }
    return {watch::RowDiff::rangesOf(removed), watch::RowDiff::rangesOf(inserted), watch::RowDiff::rangesOf(changed), {}};
}

} // namespace dorvane::tables
