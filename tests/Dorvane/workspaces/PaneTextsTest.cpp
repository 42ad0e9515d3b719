#include "Dorvane/workspaces/PaneRowOrder.h"
#include "Dorvane/workspaces/PaneRowSummary.h"
#include "Dorvane/workspaces/PaneStatus.h"

#include <gtest/gtest.h>

namespace {

using namespace dorvane::workspaces;
using dorvane::client::JSONValue;
using dorvane::client::TableColumnDefinition;
using State = dorvane::watch::ResourceWatcher::State;

std::vector<TableColumnDefinition> podColumns()
{
    auto column = [](std::string name, std::optional<std::string> format = {}, std::optional<std::int64_t> priority = {}) {
        return TableColumnDefinition{std::move(name), "string", std::move(format), {}, priority};
    };
    return {column("Name", "name", 0), column("Ready"), column("Status", {}, 0), column("Restarts"),
            column("Age"), column("Node", {}, 1)};
}

TEST(PaneRowSummary, TakesTheFirstThreeStandardCellsAndDropsEmptyTexts)
{
    struct Case {
        std::vector<JSONValue> cells;
        std::string summary;
    } cases[] = {
        {{"web-0", "1/1", "Running", 0, "5m", "node-a"}, "1/1 \u00B7 Running \u00B7 0"},
        {{"web-0", "1/1", "", 0, "5m", "node-a"}, "1/1 \u00B7 0"},
        {{"web-0", "1/1"}, "1/1"},
        {{"web-0", JSONValue(JSONValue::Object{}), nullptr, JSONValue(JSONValue::Array{1, "a"})}, "1,a"},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PaneRowSummary::summaryText(podColumns(), c.cells), c.summary) << c.summary;
}

TEST(PaneRowSummary, CellTextsByKind)
{
    struct Case {
        JSONValue cell;
        std::string text;
    } cases[] = {
        {3.0, "3"},
        {2.5, "2.5"},
        {JSONValue::parse("9007199254740993"), "9007199254740993"},
        {-0.0, "0"},
        {1e300, "1e+300"},
        {true, "true"},
        {JSONValue(JSONValue::Array{1, "a", JSONValue(JSONValue::Array{false})}), "1,a,false"},
        {nullptr, ""},
        {JSONValue(JSONValue::Object{{"a", 1}}), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PaneRowSummary::cellText(c.cell), c.text) << c.text;
}

TEST(PaneStatus, TextsSymbolsAndEmptyTextsByState)
{
    struct Case {
        State state;
        std::size_t rows;
        std::string text;
        std::optional<std::string_view> symbol;
        std::optional<std::string_view> presentingSymbol;
        std::string empty;
    } cases[] = {
        {State::watching(), 0, "Live \u00B7 0 objects", "circle.fill", std::nullopt, "No objects"},
        {State::watching(), 1, "Live \u00B7 1 objects", "circle.fill", std::nullopt, "No objects"},
        {State::connecting(), 0, "Connecting", "circle.dotted", std::nullopt, "Connecting\u2026"},
        {State::idle(), 0, "Disconnected", "circle", std::nullopt, "Connecting\u2026"},
        {State::idle(), 3, "Disconnected \u00B7 showing last received data", "circle", std::nullopt, "Connecting\u2026"},
        {State::reconnecting("cut"), 2, "Reconnecting \u00B7 showing last received data", "circle.dotted", std::nullopt,
         "cut"},
        {State::failed("denied"), 0, "Failed", "exclamationmark.triangle.fill", "exclamationmark.triangle.fill",
         "denied"},
        {State::gone("no such kind"), 0, "Kind unavailable", "xmark.circle.fill", "xmark.circle.fill", "no such kind"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PaneStatus::statusText(c.state, c.rows), c.text);
        const auto shown = PaneStatus::symbol(c.state, false);
        ASSERT_TRUE(shown) << c.text;
        EXPECT_EQ(shown->name, *c.symbol) << c.text;
        const auto quiet = PaneStatus::symbol(c.state, true);
        EXPECT_EQ(quiet ? std::optional<std::string_view>(quiet->name) : std::nullopt, c.presentingSymbol) << c.text;
        EXPECT_EQ(PaneStatus::emptyText(c.state), c.empty) << c.text;
    }
}

TEST(PaneRowOrder, NewestFirstIsStableAndPutsRowsWithoutTimeLast)
{
    using namespace std::chrono;
    auto row = [](std::string name, std::optional<int> minute) {
        dorvane::watch::RowItem item;
        item.name = std::move(name);
        item.id = item.name;
        if (minute)
            item.created = dorvane::kube::Timestamp(hours(10) + minutes(*minute));
        return std::make_shared<const dorvane::watch::RowItem>(std::move(item));
    };
    const auto snapshot = dorvane::watch::RowSnapshot::of({row("a", 0), row("b", 5), row("c", std::nullopt), row("d", 5)});
    std::vector<std::string> names;
    for (const auto& shown : PaneRowOrder::newestFirst(*snapshot))
        names.push_back(shown->name);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "d", "a", "c"}));
}

} // namespace
