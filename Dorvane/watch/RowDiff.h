// What one publication of an ordered list changed, by position, in the order a table model applies it.
//
// Applying a diff to the previous snapshot yields the new one:
//   1. `removed`: ranges of positions in the previous snapshot, ascending and disjoint. Remove them
//      from the last range to the first, so that each range's positions are still those it names
//      (QAbstractItemModel::beginRemoveRows / endRemoveRows per range).
//   2. `inserted`: ranges of positions in the new snapshot, ascending and disjoint. Insert them from
//      the first range to the last; each range then lands exactly at its positions
//      (beginInsertRows / endInsertRows per range).
//   3. `changed`: ranges of positions in the new snapshot of rows that stayed but show new content
//      (dataChanged per range, after the insertions).
//   4. `reordered`: set, with the lists above empty, when the rows that stayed are in another
//      relative order (a table's new sort): the model changes its layout as a whole, keeping its
//      selection by id. A watcher's publication never sets it.
// Rows that were neither removed nor inserted keep their relative order. A row whose place in the
// order changed (its sort key moved) is removed and inserted like any other; `moved` pairs its old
// and new position for a model that keeps its selection across such a move (rare: the key is a
// row's namespace and name, which Kubernetes never changes for one object).
#pragma once

#include <cstddef>
#include <vector>

namespace dorvane::watch {

struct RowDiff {
    struct Range {
        std::size_t first = 0;
        std::size_t count = 0;
        std::size_t last() const { return first + count - 1; }
        bool operator==(const Range&) const = default;
    };
    struct Move {
        std::size_t from = 0; // in the previous snapshot
        std::size_t to = 0;   // in the new snapshot
        bool operator==(const Move&) const = default;
    };

    std::vector<Range> removed;
    std::vector<Range> inserted;
    std::vector<Range> changed;
    std::vector<Move> moved;
    bool reordered = false;

    bool empty() const { return removed.empty() && inserted.empty() && changed.empty() && !reordered; }
    bool operator==(const RowDiff&) const = default;
    // Ascending positions folded into ranges of consecutive ones.
    static std::vector<Range> rangesOf(const std::vector<std::size_t>& ascending);
};

} // namespace dorvane::watch
