// Unicode-aware text helpers over UTF-8 (ICU): case mapping, case-insensitive equality and splitting
// into user-perceived characters (extended grapheme clusters).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::components {

// Full Unicode lower-casing with the root locale ("ΣΑΣ" gives "σας", "İ" gives "i̇").
std::string lowercased(std::string_view text);
// Full Unicode upper-casing with the root locale ("ß" gives "SS").
std::string uppercased(std::string_view text);
// Equal after full case folding.
bool equalIgnoringCase(std::string_view a, std::string_view b);
// Whether `text` holds `part` after full case folding of both; an empty `part` is always held.
bool containsIgnoringCase(std::string_view text, std::string_view part);
// The grapheme clusters of `text`, in order; "e\u0301" and "\r\n" are one each.
std::vector<std::string> graphemeClusters(std::string_view text);
std::size_t graphemeCount(std::string_view text);
// True when every byte of `text` is one grapheme cluster of its own: ASCII without '\r'.
bool isPlainAscii(std::string_view text);

} // namespace dorvane::components
