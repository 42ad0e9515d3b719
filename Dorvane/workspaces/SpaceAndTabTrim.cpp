#include "Dorvane/workspaces/SpaceAndTabTrim.h"

namespace dorvane::workspaces {

std::string_view trimSpacesAndTabs(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace dorvane::workspaces
