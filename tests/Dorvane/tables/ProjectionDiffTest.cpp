#include "Dorvane/tables/ProjectionDiff.h"

#include "tests/Dorvane/tables/TableTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace dorvane::tables {
namespace {

using namespace testing;
using Range = watch::RowDiff::Range;

// Applies a change to a copy of the old rows as a table model does, to check it yields the new rows.
std::vector<Row> replay(std::vector<Row> rows, const watch::RowDiff& change, const std::vector<Row>& after)
{
    if (change.reordered)
        return after;
    for (auto range = change.removed.rbegin(); range != change.removed.rend(); ++range)
        rows.erase(rows.begin() + static_cast<long>(range->first), rows.begin() + static_cast<long>(range->first + range->count));
    for (const Range& range : change.inserted)
        rows.insert(rows.begin() + static_cast<long>(range.first), after.begin() + static_cast<long>(range.first),
                    after.begin() + static_cast<long>(range.first + range.count));
    for (const Range& range : change.changed)
        for (std::size_t i = range.first; i < range.first + range.count; ++i)
            rows[i] = after[i];
    return rows;
}

TEST(ProjectionDiffTest, ChangesAreTheSmallestStepsFromTheOldRowsToTheNew)
{
    std::map<std::string, Row> made;
    auto r = [&](const std::string& name) {
        auto found = made.find(name);
        if (found == made.end())
            found = made.emplace(name, row(name, "ns", {})).first;
        return found->second;
    };
    Row bNew = row("b", "ns", {"changed"});
    struct Case {
        const char* name;
        std::vector<Row> before;
        std::vector<Row> after;
        watch::RowDiff expected;
    };
    const std::vector<Case> cases{
        {"nothing", {r("a"), r("b")}, {r("a"), r("b")}, {}},
        {"one value", {r("a"), r("b"), r("c")}, {r("a"), bNew, r("c")}, {{}, {}, {{1, 1}}, {}, false}},
        {"insert and remove", {r("a"), r("b"), r("c"), r("d")}, {r("b"), r("x"), r("y"), r("d"), r("z")},
         {{{0, 1}, {2, 1}}, {{1, 2}, {4, 1}}, {}, {}, false}},
        {"remove and change", {r("a"), r("b"), r("c")}, {bNew, r("c")}, {{{0, 1}}, {}, {{0, 1}}, {}, false}},
        {"from empty", {}, {r("a"), r("b")}, {{}, {{0, 2}}, {}, {}, false}},
        {"to empty", {r("a"), r("b")}, {}, {{{0, 2}}, {}, {}, {}, false}},
        {"reordered", {r("a"), r("b"), r("c")}, {r("c"), r("a"), r("b")}, {{}, {}, {}, {}, true}},
    };
    for (const Case& c : cases) {
        watch::RowDiff change = projectionDiff(c.before, c.after);
        EXPECT_EQ(change, c.expected) << c.name;
        EXPECT_EQ(replay(c.before, change, c.after), c.after) << c.name;
    }
}

TEST(ProjectionDiffTest, AMovingListKeepsItsLongestRunInPlaceAndMovesTheRest)
{
    std::map<std::string, Row> made;
    auto r = [&](const std::string& name) {
        auto found = made.find(name);
        if (found == made.end())
            found = made.emplace(name, row(name, "ns", {})).first;
        return found->second;
    };
    Row cNew = row("c", "ns", {"changed"});
    struct Case {
        const char* name;
        std::vector<Row> before;
        std::vector<Row> after;
        watch::RowDiff expected;
    };
    const std::vector<Case> cases{
        {"nothing", {r("a"), r("b")}, {r("a"), r("b")}, {}},
        // A feed: new rows on top, the oldest fall off the end.
        {"newest on top", {r("a"), r("b"), r("c")}, {r("x"), r("a"), r("b")}, {{{2, 1}}, {{0, 1}}, {}, {}, false}},
        // An updated row rises to the top: one move, not a new order.
        {"risen", {r("a"), r("b"), r("c"), r("d")}, {cNew, r("a"), r("b"), r("d")},
         {{{2, 1}}, {{0, 1}}, {}, {{2, 0}}, false}},
        {"changed in place", {r("a"), cNew}, {r("a"), r("c")}, {{}, {}, {{1, 1}}, {}, false}},
        {"reversed", {r("a"), r("b"), r("c")}, {r("c"), r("b"), r("a")},
         {{{1, 2}}, {{0, 2}}, {}, {{2, 0}, {1, 1}}, false}},
        {"from empty", {}, {r("a")}, {{}, {{0, 1}}, {}, {}, false}},
        {"to empty", {r("a")}, {}, {{{0, 1}}, {}, {}, {}, false}},
    };
    const auto id = [](const Row& row) -> std::string_view { return row->id; };
    const auto differs = [](const Row& old, const Row& now) { return old != now; };
    for (const Case& c : cases) {
        watch::RowDiff change = movingDiff(c.before, c.after, id, differs);
        EXPECT_EQ(change, c.expected) << c.name;
        EXPECT_EQ(replay(c.before, change, c.after), c.after) << c.name;
    }
}

} // namespace
} // namespace dorvane::tables
