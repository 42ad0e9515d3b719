// One numbered row of the two-sided diff display: the row with its line numbers in either text, and
// the sign and spoken text of each side.
#pragma once

#include "Dorvane/yaml/YAMLDiff.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::editing {

struct DetailDiffLine {
    std::size_t id = 0; // the row's id
    YAMLDiff::Row row;
    std::optional<std::size_t> liveNumber;  // 1-based line in the server text; none without a left line
    std::optional<std::size_t> draftNumber; // likewise in the draft

    static std::vector<DetailDiffLine> numbered(std::vector<YAMLDiff::Row> rows);

    // "−" (U+2212) on the server side of changed and removed rows, "+" on the draft side of changed
    // and added rows, a space otherwise.
    std::string marker(bool serverSide) const;
    // "Removed, server line 12: replicas: 2", "Unchanged, draft line 3: …", or
    // "No corresponding line" for a side without a line.
    std::string accessibilityLabel(bool serverSide) const;
    bool tinted(bool serverSide) const;
};

// The counts of the conflict header: added (changed or added rows), removed (changed or removed).
struct DiffCounts {
    std::size_t added = 0;
    std::size_t removed = 0;

    static DiffCounts of(const std::vector<DetailDiffLine>& lines);
    // "3 added lines, 1 removed lines", as the header words it.
    std::string text() const;
};

} // namespace dorvane::editing
