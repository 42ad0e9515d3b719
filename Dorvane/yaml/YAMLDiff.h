// The line diff of two YAML texts (the server's and the user's draft), row by row for a two-sided
// display.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::editing {

class YAMLDiff {
public:
    enum class Change { equal, changed, removed, added };

    struct Row {
        std::size_t id = 0;              // position in the result, from 0 without gaps
        std::optional<std::string> left;  // the first text's line; none exactly for added rows
        std::optional<std::string> right; // the second text's line; none exactly for removed rows
        Change change = Change::equal;

        bool operator==(const Row&) const = default;
    };

    // Above this many line pairs (m x n) the lines are paired by position instead of by a longest
    // common subsequence, which keeps time and the table bounded.
    static constexpr std::size_t exactDiffLimit = 4'000'000;

    // Lines split at every LF (a CR stays in its line, the empty text is one empty line); lines are
    // equal when canonically equivalent. On a tie a removal comes before an addition, and a run of
    // removals followed by additions pairs up into changed rows.
    static std::vector<Row> rows(std::string_view from, std::string_view to);

    static std::vector<std::string_view> lines(std::string_view text);
};

} // namespace dorvane::editing
