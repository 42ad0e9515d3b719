#include "Dorvane/tables/ProjectionChange.h"

#include <string_view>
#include <unordered_map>

namespace dorvane::tables {
namespace {

void addPosition(std::vector<ProjectionChange::Range>& ranges, std::size_t position)
{
    if (!ranges.empty() && ranges.back().first + ranges.back().count == position)
        ++ranges.back().count;
    else
        ranges.push_back({position, 1});
}

} // namespace

ProjectionChange ProjectionChange::between(const std::vector<watch::ResourceWatcher::Row>& before,
                                           const std::vector<watch::ResourceWatcher::Row>& after)
{
    ProjectionChange change;
    // The common case of a refresh: the same ids in the same places.
    if (before.size() == after.size()) {
        bool sameIDs = true;
        for (std::size_t i = 0; i < before.size() && sameIDs; ++i)
            sameIDs = before[i] == after[i] || before[i]->id == after[i]->id;
        if (sameIDs) {
            for (std::size_t i = 0; i < after.size(); ++i) {
                if (before[i] != after[i])
                    addPosition(change.changed, i);
            }
            return change;
        }
    }
    std::unordered_map<std::string_view, std::size_t> oldPosition;
    oldPosition.reserve(before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        oldPosition.emplace(before[i]->id, i);
    std::vector<bool> kept(before.size(), false);
    std::size_t lastKept = 0;
    bool anyKept = false;
    std::vector<std::size_t> changedPositions;
    for (std::size_t i = 0; i < after.size(); ++i) {
        auto found = oldPosition.find(after[i]->id);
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
        if (before[found->second] != after[i])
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
