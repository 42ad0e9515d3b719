/*
 * Builds the placeholder for an unmatched filter and gives each action its button title, which is
 * empty for none.
 */
#include "Dorvane/tables/TableOverlay.h"

namespace dorvane::tables {

TableOverlay TableOverlay::noSearchResults(const std::string& filter)
{
    // Aggregate initialization: the values must follow the member order of the struct.
    return {Kind::noSearchResults, "No Results for \u201c" + filter + "\u201d", "magnifyingglass",
            "Check the spelling or try a new search.", false, Action::none};
}

std::string TableOverlay::actionTitle() const
{
    switch (action) {
    case Action::retry:
        return "Retry";
    case Action::clearSelectors:
        return "Clear selectors";
    case Action::showAllNamespaces:
        return "Show all namespaces";
    case Action::none:
        break;
    }
    return {};
}

} // namespace dorvane::tables
