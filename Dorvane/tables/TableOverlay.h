// What a table shows in place of its rows, if anything: a failure with Retry, a kind the server no
// longer serves, a filter without matches, or an empty list with the way out that fits it.
#pragma once

#include <string>

namespace dorvane::tables {

struct TableOverlay {
    enum class Kind { none, failed, kindGone, noSearchResults, empty };
    enum class Action { none, retry, clearSelectors, showAllNamespaces };
    Kind kind = Kind::none;
    std::string title;
    std::string symbol;
    std::string description;
    bool monospacedDescription = false;
    Action action = Action::none;
    bool operator==(const TableOverlay&) const = default;

    // The placeholder of a filter that matches no row, naming the filter.
    static TableOverlay noSearchResults(const std::string& filter);
    std::string actionTitle() const;
};

} // namespace dorvane::tables
