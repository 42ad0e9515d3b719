// The ordered diff from one projection result to the next, by row id, as a table model applies it
// (RowDiff.h). When the rows that stayed are in another relative order (a new sort), the diff is
// `reordered` with empty lists: the model changes its layout as a whole, keeping its selection by id.
#pragma once

#include "Dorvane/watch/ResourceWatcher.h"
#include "Dorvane/watch/RowDiff.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <type_traits>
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

// The same diff for a list whose rows move (a feed whose updated rows rise to the top): the rows that
// keep their relative order are the longest run of them that can stay; every other row that
// stayed is removed and inserted, with its `moved` pair, so the diff is never `reordered`.
template <typename Row, typename Id, typename Differs>
watch::RowDiff movingDiff(const std::vector<Row>& before, const std::vector<Row>& after, Id id, Differs differs)
{
    // Ids are kept as `id` gives them: a view into the row, or a text of their own.
    using Key = std::decay_t<std::invoke_result_t<Id, const Row&>>;
    std::unordered_map<Key, std::size_t> oldPosition;
    oldPosition.reserve(before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        oldPosition.emplace(id(before[i]), i);
    // Each new row's old position, when it had one.
    constexpr std::size_t none = std::size_t(-1);
    std::vector<std::size_t> from(after.size(), none);
    for (std::size_t i = 0; i < after.size(); ++i)
        if (auto found = oldPosition.find(id(after[i])); found != oldPosition.end())
            from[i] = found->second;
    // The longest increasing run of old positions (patience sorting): those rows stay put.
    std::vector<std::size_t> tails, tailAt, previous(after.size(), none);
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (from[i] == none)
            continue;
        auto place = std::lower_bound(tails.begin(), tails.end(), from[i]);
        const auto length = std::size_t(place - tails.begin());
        if (length > 0)
            previous[i] = tailAt[length - 1];
        if (place == tails.end()) {
            tails.push_back(from[i]);
            tailAt.push_back(i);
        } else {
            *place = from[i];
            tailAt[length] = i;
        }
    }
    std::vector<bool> staysNew(after.size(), false), staysOld(before.size(), false);
    for (std::size_t i = tailAt.empty() ? none : tailAt.back(); i != none; i = previous[i]) {
        staysNew[i] = true;
        staysOld[from[i]] = true;
    }
    std::vector<std::size_t> removed, inserted, changed;
    watch::RowDiff diff;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (!staysOld[i])
            removed.push_back(i);
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (staysNew[i]) {
            if (differs(before[from[i]], after[i]))
                changed.push_back(i);
            continue;
        }
        inserted.push_back(i);
        if (from[i] != none)
            diff.moved.push_back({from[i], i});
    }
    diff.removed = watch::RowDiff::rangesOf(removed);
    diff.inserted = watch::RowDiff::rangesOf(inserted);
    diff.changed = watch::RowDiff::rangesOf(changed);
    return diff;
}

} // namespace dorvane::tables
