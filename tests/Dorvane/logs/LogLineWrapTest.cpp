/*
 * Checks how a line of text is broken into rows of a given number of columns, by a table of exact
 * cases and by rules that must hold for a long generated text. Both go through a helper that turns
 * row starts back into row texts, so the rows joined together must give the text again. The table
 * also compares the separate row count with those rows.
 */
#include "Dorvane/logs/LogLineWrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using dorvane::logs::wrappedRowCount;
using dorvane::logs::wrappedRowStarts;

namespace {

// A row reaches to the next start, the last one to the end of the text. Spaces at a break stay
// with the row before it.
std::vector<std::string> rows(const std::string& text, std::size_t columns)
{
    const auto starts = wrappedRowStarts(text, columns);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < starts.size(); ++i)
        out.push_back(text.substr(starts[i], (i + 1 < starts.size() ? starts[i + 1] : text.size()) - starts[i]));
    return out;
}

} // namespace

TEST(LogLineWrap, BreaksBetweenWordsAndInsideOnlyWordsLongerThanARow)
{
    struct Case {
        std::string text;
        std::size_t columns;
        std::vector<std::string> rows;
    };
    // In the first pair, "served in 29" needs 12 columns: at 11 the number moves down, at 12 it
    // fits and the space after it hangs. Zero columns act as one.
    const Case cases[] = {
        {"served in 29 ms", 11, {"served in ", "29 ms"}},
        {"served in 29 ms", 12, {"served in 29 ", "ms"}},
        {"took 29 ms", 8, {"took 29 ", "ms"}},
        {"a b c", 5, {"a b c"}},
        {"abcd efgh", 4, {"abcd ", "efgh"}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"abcdefgh", 4, {"abcd", "efgh"}},
        {"ab abcdefghij x", 4, {"ab ", "abcd", "efgh", "ij x"}},
        {"ab    cd", 4, {"ab    ", "cd"}}, // spaces hang at the row's end
        {"  indented word", 10, {"  indented ", "word"}},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 2, {"\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
        {"\xE2\x82\xAC\xE2\x82\xAC ab", 3, {"\xE2\x82\xAC\xE2\x82\xAC ", "ab"}}, // characters, not bytes
        {"tab\tseparated", 4, {"tab\t", "sepa", "rate", "d"}},
        {"", 10, {""}},
        {"xy", 0, {"x", "y"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rows(c.text, c.columns), c.rows) << c.text << " / " << c.columns;
        EXPECT_EQ(wrappedRowCount(c.text, c.columns, 100), c.rows.size()) << c.text;
        // The last argument caps the count: three rows with a cap of 2 give 2.
        EXPECT_EQ(wrappedRowCount(c.text, c.columns, 2), std::min<std::size_t>(2, c.rows.size())) << c.text;
    }
}

TEST(LogLineWrap, NoRowIsWiderThanItsColumnsButForHangingSpaces)
{
    std::string text;
    // Words have 0 to 12 letters: widths 1 and 5 must split some, while 12 and more never need to.
    // Empty words make longer runs of spaces.
    for (int i = 0; i < 400; ++i)
        text += std::string(std::size_t(i % 13), char('a' + i % 26)) + (i % 7 == 0 ? "  " : " ");
    for (std::size_t columns : {1u, 5u, 12u, 13u, 80u}) {
        std::string joined;
        for (const auto& row : rows(text, columns)) {
            // Hanging spaces are left out of the width. The text is ASCII, so bytes equal columns
            // here.
            const auto end = row.find_last_not_of(' ');
            EXPECT_LE(end == std::string::npos ? 0 : end + 1, columns) << row;
            joined += row;
        }
        EXPECT_EQ(joined, text);
    }
}
