#include "Dorvane/workspaces/KindPickerRanking.h"

#include "Dorvane/components/FuzzyMatch.h"
#include "Dorvane/workspaces/SpaceAndTabTrim.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace dorvane::workspaces {

namespace {

bool hasVerb(const client::ResourceKind& kind, std::string_view verb)
{
    return std::find(kind.verbs.begin(), kind.verbs.end(), verb) != kind.verbs.end();
}

} // namespace

bool KindPickerRanking::listsAndWatches(const client::ResourceKind& kind)
{
    return hasVerb(kind, "list") && hasVerb(kind, "watch");
}

std::vector<client::ResourceKind> KindPickerRanking::candidates(const std::vector<client::ResourceKind>& catalog,
                                                                std::string_view search)
{
    const std::string_view query = trimSpacesAndTabs(search);
    std::vector<client::ResourceKind> result;
    if (query.empty()) {
        for (const auto& kind : catalog)
            if (listsAndWatches(kind))
                result.push_back(kind);
        // Byte order of UTF-8 is code point order.
        std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.kind < b.kind; });
    } else {
        std::vector<std::pair<std::int64_t, const client::ResourceKind*>> scored;
        for (const auto& kind : catalog) {
            if (!listsAndWatches(kind))
                continue;
            std::optional<std::int64_t> best;
            for (const auto* name : {&kind.kind, &kind.resource, &kind.singular})
                if (const auto score = components::fuzzyMatchScore(*name, query); score && (!best || *score > *best))
                    best = score;
            if (best)
                scored.emplace_back(*best, &kind);
        }
        std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [score, kind] : scored)
            result.push_back(*kind);
    }
    if (result.size() > limit)
        result.resize(limit);
    return result;
}

} // namespace dorvane::workspaces
