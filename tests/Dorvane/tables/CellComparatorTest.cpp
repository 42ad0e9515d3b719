/*
 * Checks CellComparator from both ends: forColumn turns a column definition into an index, a
 * semantic and an order, and compare uses those three to order two rows. The two tests share no
 * state and each walks a table of cases. The first compares whole comparators for equality, while
 * the second builds its comparators by hand, so a wrong choice in forColumn cannot disturb it.
 */
#include "Dorvane/tables/CellComparator.h"

#include "tests/Dorvane/tables/TableTestSupport.h"

#include <gtest/gtest.h>

namespace dorvane::tables {
namespace {

using namespace testing;
using Semantic = CellComparator::Semantic;
using Order = CellComparator::Order;

TEST(CellComparatorTest, ColumnsGetTheirComparatorFromTypeFormatAndTheAgeAndRestartsNames)
{
    const std::vector<client::TableColumnDefinition> columns{
        column("Name", "string", 0, "name"), column("Restarts", "string"), column("Age", "string"),
        column("Count", "integer"), column("Ratio", "number"), column("Since", "date"), column("Note", "String"),
    };
    struct Case {
        client::TableColumnDefinition column;
        CellComparator expected;
    };
    // The index is the column's position in the list, so Restarts gives 1 and Age gives 2; a
    // column that is not in the list, such as Elsewhere, gets 0. Restarts and Age are plain
    // strings by type, and their names alone make them numeric and duration.
    const std::vector<Case> cases{
        {columns[1], {1, Semantic::numeric, Order::forward}},
        {columns[2], {2, Semantic::duration, Order::forward}},
        {columns[3], {3, Semantic::numeric, Order::forward}},
        {columns[4], {4, Semantic::numeric, Order::forward}},
        {columns[5], {5, Semantic::duration, Order::forward}},
        {columns[6], {6, Semantic::text, Order::forward}}, // type names are case-sensitive
        {column("Namespace", "string", 0, "namespace"), {0, Semantic::rowNamespace, Order::forward}},
        {column("CPU", "number", 0, "metrics-cpu"), {0, Semantic::metricCPU, Order::forward}},
        {column("Memory", "number", 0, "metrics-memory"), {0, Semantic::metricMemory, Order::forward}},
        {column("Elsewhere", "string"), {0, Semantic::text, Order::forward}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CellComparator::forColumn(c.column, columns), c.expected) << c.column.name;
}

TEST(CellComparatorTest, DirectComparisonReadsEachSemanticOnItsOwn)
{
    Row small = row("pod-9", "b", {"pod-9", "3", "5m"});
    Row large = row("Pod-10", "a", {"Pod-10", "12", "2h"});
    Row empty = row("x", "a", {"x"});
    struct Case {
        CellComparator comparator;
        Row left;
        Row right;
        int expected;
    };
    // By bytes, Pod-10 would precede pod-9, so the first case needs letter case ignored and 9 read
    // as less than 10. The durations compare as times, 300 seconds against 7200. The row named x
    // has one cell, so its absent cells 1 and 2 sort before present ones.
    const std::vector<Case> cases{
        {{0, Semantic::rowName, Order::forward}, small, large, -1},
        {{0, Semantic::rowName, Order::reverse}, small, large, 1},
        {{1, Semantic::numeric, Order::forward}, small, large, -1},
        {{1, Semantic::numeric, Order::forward}, empty, small, -1},
        {{1, Semantic::text, Order::forward}, small, large, -1}, // digit runs compare by value
        {{2, Semantic::duration, Order::forward}, small, large, -1},
        {{2, Semantic::duration, Order::forward}, empty, small, -1},
        {{0, Semantic::rowNamespace, Order::forward}, small, large, 1},
        {{0, Semantic::metricCPU, Order::forward}, small, small, 0},
    };
    const TextRules rules = testRules();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // The result is cut down to -1, 0 or 1, which leaves compare free to return other negative
        // or positive numbers.
        int result = c.comparator.compare(*c.left, *c.right, rules);
        EXPECT_EQ(result < 0 ? -1 : result > 0 ? 1 : 0, c.expected) << "case " << i;
    }
}

} // namespace
} // namespace dorvane::tables
