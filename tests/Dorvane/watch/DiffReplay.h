// Applies a diff's removals and insertions to what a table model shows, as RowDiff.h says a model
// does, checking each range's bounds on the way.
#pragma once

#include "Dorvane/watch/RowDiff.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace dorvane::watch::testing {

// `entryAt(position)` is what the model shows for the row at that position of the new snapshot.
template <typename Entry, typename EntryAt>
void replayRemovalsAndInsertions(std::vector<Entry>& model, const RowDiff& diff, EntryAt entryAt)
{
    for (auto range = diff.removed.rbegin(); range != diff.removed.rend(); ++range) {
        ASSERT_LE(range->first + range->count, model.size());
        model.erase(model.begin() + std::ptrdiff_t(range->first),
                    model.begin() + std::ptrdiff_t(range->first + range->count));
    }
    for (const auto& range : diff.inserted) {
        ASSERT_LE(range.first, model.size());
        for (std::size_t k = 0; k < range.count; ++k)
            model.insert(model.begin() + std::ptrdiff_t(range.first + k), entryAt(range.first + k));
    }
}

} // namespace dorvane::watch::testing
