// Trimming of ASCII spaces and tabs alone, as the kind picker's search and the copy name's check do
// (line breaks and other white space stay).
#pragma once

#include <string_view>

namespace dorvane::workspaces {

std::string_view trimSpacesAndTabs(std::string_view text);

} // namespace dorvane::workspaces
