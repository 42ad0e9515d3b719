// The one search score of the application: table filters, the labels filter, pickers and palettes
// rank with it, best score first.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace dorvane::components {

// None when `query` does not match `candidate`. Both are lower-cased and the query's spaces removed;
// an empty query scores 0, an equal candidate 1000, a candidate starting with the query 500 minus its
// length, and one holding the query's characters in order (leftmost, greedy) 100 minus 10 for each gap
// minus its length. Lengths count user-perceived characters; a score may be negative and still match.
std::optional<std::int64_t> fuzzyMatchScore(std::string_view candidate, std::string_view query);

} // namespace dorvane::components
