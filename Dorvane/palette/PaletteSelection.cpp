#include "Dorvane/palette/PaletteSelection.h"

#include <algorithm>

namespace dorvane::palette {

namespace {

std::optional<std::string> firstOf(const std::vector<std::string>& ids)
{
    return ids.empty() ? std::nullopt : std::optional<std::string>(ids.front());
}

} // namespace

std::optional<std::string> PaletteSelection::highlighted(const std::vector<std::string>& ids,
                                                         const std::string& currentQuery) const
{
    if (currentQuery == query && selectedID && std::find(ids.begin(), ids.end(), *selectedID) != ids.end())
        return selectedID;
    return firstOf(ids);
}

void PaletteSelection::reconcile(const std::vector<std::string>& ids, const std::string& currentQuery)
{
    selectedID = highlighted(ids, currentQuery);
    query = currentQuery;
}

void PaletteSelection::move(int offset, const std::vector<std::string>& ids, const std::string& currentQuery)
{
    reconcile(ids, currentQuery);
    if (!selectedID)
        return;
    const auto found = std::find(ids.begin(), ids.end(), *selectedID);
    if (found == ids.end())
        return;
    const auto last = static_cast<long long>(ids.size()) - 1;
    const auto position = std::clamp(static_cast<long long>(found - ids.begin()) + offset, 0LL, last);
    selectedID = ids[static_cast<std::size_t>(position)];
}

} // namespace dorvane::palette
