#include "Dorvane/yaml/DetailDiffLine.h"
#include "Dorvane/yaml/YAMLDiff.h"

#include <gtest/gtest.h>

using namespace dorvane::editing;
using DiffChange = YAMLDiff::Change;

namespace {

struct Expected {
    std::optional<std::string> left;
    std::optional<std::string> right;
    DiffChange change;
};

void expectRows(std::string_view from, std::string_view to, const std::vector<Expected>& expected)
{
    const auto rows = YAMLDiff::rows(from, to);
    ASSERT_EQ(rows.size(), expected.size()) << from << " | " << to;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, i);
        EXPECT_EQ(rows[i].left, expected[i].left) << "row " << i;
        EXPECT_EQ(rows[i].right, expected[i].right) << "row " << i;
        EXPECT_EQ(rows[i].change, expected[i].change) << "row " << i;
    }
}

std::string numberedLines(std::size_t count, std::string_view prefix)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += std::string(prefix) + std::to_string(i) + "\n";
    text.pop_back();
    return text;
}

} // namespace

TEST(YAMLDiff, PairsRemovalsWithAdditionsAndPutsRemovalsFirst)
{
    expectRows("a\nb\n", "a\nc\n", {{"a", "a", DiffChange::equal}, {"b", "c", DiffChange::changed}, {"", "", DiffChange::equal}});
    expectRows("a\nb", "b\na", {{"a", {}, DiffChange::removed}, {"b", "b", DiffChange::equal}, {{}, "a", DiffChange::added}});
    expectRows("a", "b\na", {{{}, "b", DiffChange::added}, {"a", "a", DiffChange::equal}});
    expectRows("x", "", {{"x", "", DiffChange::changed}});
    expectRows("", "", {{"", "", DiffChange::equal}});
    // Two removals against one addition: one changed row, then the removal left over.
    expectRows("k\na\nb\nk", "k\nc\nk", {{"k", "k", DiffChange::equal}, {"a", "c", DiffChange::changed},
                                         {"b", {}, DiffChange::removed}, {"k", "k", DiffChange::equal}});
    // A carriage return is part of its line.
    expectRows("a\r\nb", "a\nb", {{"a\r", "a", DiffChange::changed}, {"b", "b", DiffChange::equal}});
}

TEST(YAMLDiff, CanonicallyEquivalentLinesAreEqual)
{
    // An equal row shows the server's spelling on both sides.
    expectRows("caf\u00e9", "cafe\u0301", {{"caf\u00e9", "caf\u00e9", DiffChange::equal}});
}

TEST(YAMLDiff, LargeInputsArePairedByPosition)
{
    // 2,000 x 2,000 lines still get the exact diff: one inserted line shifts nothing else.
    const std::string base = numberedLines(2000, "line ");
    const std::string shifted = "new\n" + numberedLines(1999, "line ");
    auto exact = YAMLDiff::rows(base, shifted);
    EXPECT_EQ(exact.front().change, DiffChange::added);
    EXPECT_EQ(std::count_if(exact.begin(), exact.end(), [](const auto& r) { return r.change == DiffChange::equal; }), 1999);

    // 2,001 x 2,000 lines are paired line by line.
    const std::string longer = "new\n" + numberedLines(2000, "line ");
    auto byPosition = YAMLDiff::rows(longer, base);
    ASSERT_EQ(byPosition.size(), 2001u);
    EXPECT_EQ(byPosition[0].left, "new");
    EXPECT_EQ(byPosition[0].right, "line 0");
    EXPECT_EQ(byPosition[0].change, DiffChange::changed);
    EXPECT_EQ(byPosition[2000].change, DiffChange::removed);
    EXPECT_FALSE(byPosition[2000].right);
}

TEST(DetailDiffLine, NumbersMarksAndSpeaksEachSide)
{
    std::vector<YAMLDiff::Row> rows = {{0, "a", "a", DiffChange::equal},
                                       {1, "b", "c", DiffChange::changed},
                                       {2, "d", std::nullopt, DiffChange::removed},
                                       {3, std::nullopt, "e", DiffChange::added}};
    const auto lines = DetailDiffLine::numbered(rows);
    ASSERT_EQ(lines.size(), 4u);
    const std::vector<std::optional<std::size_t>> live = {1, 2, 3, std::nullopt};
    const std::vector<std::optional<std::size_t>> draft = {1, 2, std::nullopt, 3};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].id, i);
        EXPECT_EQ(lines[i].liveNumber, live[i]);
        EXPECT_EQ(lines[i].draftNumber, draft[i]);
    }
    EXPECT_EQ(lines[3].accessibilityLabel(true), "No corresponding line");
    EXPECT_EQ(lines[0].accessibilityLabel(true), "Unchanged, server line 1: a");
    EXPECT_EQ(lines[1].accessibilityLabel(true), "Removed, server line 2: b");
    EXPECT_EQ(lines[1].accessibilityLabel(false), "Added, draft line 2: c");
    EXPECT_EQ(lines[1].marker(true), "\u2212");
    EXPECT_EQ(lines[1].marker(false), "+");
    EXPECT_EQ(lines[0].marker(true), " ");
    EXPECT_EQ(lines[2].marker(false), " ");
    EXPECT_EQ(lines[3].marker(false), "+");
    const DiffCounts counts = DiffCounts::of(lines);
    EXPECT_EQ(counts.added, 2u);
    EXPECT_EQ(counts.removed, 2u);
    EXPECT_EQ(counts.text(), "2 added lines, 2 removed lines");
}
