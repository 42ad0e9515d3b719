// The two arrangements of a labelled value: key and value side by side when the value fits on one
// line beside the key column, else the key above the value.
#pragma once

namespace dorvane::components {

struct KeyValueRowMetrics {
    static constexpr int keyColumnWidth = 140;
    static constexpr int gap = 12;
    static constexpr int minimumSideBySideWidth = 480;
    static constexpr int stackedSpacing = 2;

    // The width side by side needs: at least 480, and room for the key column, the gap and the value
    // on one line.
    static constexpr int sideBySideWidth(int valueWidth)
    {
        const int needed = keyColumnWidth + gap + valueWidth;
        return needed > minimumSideBySideWidth ? needed : minimumSideBySideWidth;
    }
    static constexpr bool fitsSideBySide(int offeredWidth, int valueWidth)
    {
        return offeredWidth >= sideBySideWidth(valueWidth);
    }
};

} // namespace dorvane::components
