#include "Dorvane/client/SpaceTrim.h"

#include <array>

namespace dorvane::client {

namespace {

// The tab and the Unicode space separators, as UTF-8; line breaks are not among them.
constexpr std::array<std::string_view, 18> blanks{"\t",     " ",      "\u00A0", "\u1680", "\u2000", "\u2001",
                                                  "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007",
                                                  "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u3000"};

} // namespace

std::string_view trimSpaceSeparators(std::string_view text)
{
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        for (auto blank : blanks) {
            if (text.starts_with(blank)) {
                text.remove_prefix(blank.size());
                trimmed = true;
            }
            if (text.ends_with(blank)) {
                text.remove_suffix(blank.size());
                trimmed = true;
            }
        }
    }
    return text;
}

} // namespace dorvane::client
