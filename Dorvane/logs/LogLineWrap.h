// Where a log line breaks into rows of a monospaced font: after the spaces that end a word, and
// inside a word only when that word alone is longer than a row. Counted in characters (code
// points), so that a view can size thousands of rows without laying any text out.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace dorvane::logs {

/// The byte offsets in `text` (UTF-8) at which its rows begin, the first 0, for rows of `columns`
/// characters. Spaces that end a row hang past its end and take no room.
std::vector<std::size_t> wrappedRowStarts(std::string_view text, std::size_t columns);
/// How many rows that makes, counted no further than `limit`.
std::size_t wrappedRowCount(std::string_view text, std::size_t columns, std::size_t limit);

} // namespace dorvane::logs
