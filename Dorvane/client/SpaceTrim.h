// Trimming of white space other than line breaks: the tab and the Unicode space separators (the
// space, no-break space, the typographic spaces, ideographic space and the rest of their class).
#pragma once

#include <string_view>

namespace dorvane::client {

// `text` (UTF-8) without those characters at either end.
std::string_view trimSpaceSeparators(std::string_view text);

} // namespace dorvane::client
