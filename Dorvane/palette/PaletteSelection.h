// The keyboard highlight of a search list: the query it was last reconciled for and the highlighted
// entry's id. It survives every recomputation of the list: a new query highlights the first entry,
// a list that only refreshes keeps the highlighted entry while it is listed. Arrow keys move it
// without wrapping.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dorvane::palette {

struct PaletteSelection {
    std::string query;
    std::optional<std::string> selectedID;

    /// Same query: the selected id stays while it is among `ids`, else the first id. A new query is
    /// remembered and the first id selected. None when `ids` is empty.
    void reconcile(const std::vector<std::string>& ids, const std::string& currentQuery);
    /// A reconcile, then a step by `offset` clamped to the first and the last id.
    void move(int offset, const std::vector<std::string>& ids, const std::string& currentQuery);
    /// What a reconcile would select, without storing it: the id drawing and Return use.
    std::optional<std::string> highlighted(const std::vector<std::string>& ids, const std::string& currentQuery) const;

    bool operator==(const PaletteSelection&) const = default;
};

} // namespace dorvane::palette
