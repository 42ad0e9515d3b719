// The keyboard highlight of a search list: reconciling with a new list, moving by the arrow keys,
// and when two result lists count as the same.
#include "Dorvane/palette/PaletteResultSnapshot.h"
#include "Dorvane/palette/PaletteSelection.h"

#include <gtest/gtest.h>

namespace dorvane::palette {
namespace {

using Ids = std::vector<std::string>;

struct ReconcileCase {
    const char* name;
    PaletteSelection before;
    Ids ids;
    std::string query;
    std::optional<std::string> selected;
};

TEST(PaletteSelection, ReconcileFollowsTheRules)
{
    const ReconcileCase cases[] = {
        {"empty list, same query", {"a", "x"}, {}, "a", std::nullopt},
        {"empty list, new query", {"a", "x"}, {}, "b", std::nullopt},
        {"same query, moved id stays", {"a", "y"}, {"x", "z", "y"}, "a", "y"},
        {"same query, id gone", {"a", "y"}, {"x", "z"}, "a", "x"},
        {"same query, nothing yet", {"a", std::nullopt}, {"x", "z"}, "a", "x"},
        {"new query takes the first even when listed", {"a", "z"}, {"x", "z"}, "ab", "x"},
    };
    for (const auto& c : cases) {
        auto selection = c.before;
        EXPECT_EQ(selection.highlighted(c.ids, c.query), c.selected) << c.name;
        selection.reconcile(c.ids, c.query);
        EXPECT_EQ(selection.selectedID, c.selected) << c.name;
        EXPECT_EQ(selection.query, c.query) << c.name;
    }
}

struct MoveCase {
    const char* name;
    PaletteSelection before;
    int offset;
    std::string query;
    std::optional<std::string> selected;
};

TEST(PaletteSelection, MoveClampsWithoutWrapping)
{
    const Ids ids{"a", "b", "c"};
    const MoveCase cases[] = {
        {"down", {"q", "a"}, 1, "q", "b"},
        {"down from the last stays", {"q", "c"}, 1, "q", "c"},
        {"up from the first stays", {"q", "a"}, -1, "q", "a"},
        {"a large offset clamps to the last", {"q", "a"}, 7, "q", "c"},
        {"a large negative offset clamps to the first", {"q", "c"}, -7, "q", "a"},
        {"a new query starts from the first", {"old", "c"}, 1, "q", "b"},
    };
    for (const auto& c : cases) {
        auto selection = c.before;
        selection.move(c.offset, ids, c.query);
        EXPECT_EQ(selection.selectedID, c.selected) << c.name;
    }
    PaletteSelection empty;
    empty.move(1, {}, "q");
    EXPECT_EQ(empty.selectedID, std::nullopt);
}

TEST(PaletteResultSnapshot, EqualOnlyWithTheSameQueryAndOrder)
{
    EXPECT_EQ((PaletteResultSnapshot{"q", {"a", "b"}}), (PaletteResultSnapshot{"q", {"a", "b"}}));
    EXPECT_NE((PaletteResultSnapshot{"q", {"a", "b"}}), (PaletteResultSnapshot{"q", {"b", "a"}}));
    EXPECT_NE((PaletteResultSnapshot{"q", {"a", "b"}}), (PaletteResultSnapshot{"r", {"a", "b"}}));
    EXPECT_NE((PaletteResultSnapshot{"q", {"a", "b"}}), (PaletteResultSnapshot{"q", {"a"}}));
}

} // namespace
} // namespace dorvane::palette
