/*
 * Builds ranges in one pass, comparing each position with the last range only.
 */
#include "Dorvane/watch/RowDiff.h"

namespace dorvane::watch {

std::vector<RowDiff::Range> RowDiff::rangesOf(const std::vector<std::size_t>& ascending)
{
    std::vector<Range> ranges;
    for (const std::size_t position : ascending) {
        // Positions 3, 4, 7 give {3, 2} and {7, 1}; a repeated position would start another range.
        if (!ranges.empty() && ranges.back().first + ranges.back().count == position)
            ++ranges.back().count;
        else
            ranges.push_back({position, 1});
    }
    return ranges;
}

} // namespace dorvane::watch
