/*
 * Exercises the state behind a resource table: its sort, filter, wide and metrics switches, the
 * columns and overlays derived from them, and how they are kept in user defaults. A test first
 * hands over inputs (context, kind, namespace, columns, metrics availability, selectors), which
 * load the entry stored for that context and kind. Setters then change the state and save it under
 * the same key. Sorts are stored by column name and turned back into column indexes once the
 * columns are known. For pods, a browse state of the same context takes over the filter, wide
 * switch and sort, and the stored view state is left as it was.
 */
#include "Dorvane/tables/ResourceTableState.h"

#include "Dorvane/tables/PodBrowseState.h"
#include "tests/Dorvane/tables/TableTestSupport.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

namespace dorvane::tables {
namespace {

using namespace testing;
using Semantic = CellComparator::Semantic;
using Order = CellComparator::Order;
using Overlay = TableOverlay;
using WatchState = watch::ResourceWatcher::State;

// The group decides the storage key: deployments in apps are stored under "deployments.apps",
// while an empty group leaves the bare resource, as in "pods".
client::ResourceKind kind(std::string group, std::string resource, bool namespaced)
{
    client::ResourceKind k;
    k.group = std::move(group);
    k.version = "v1";
    k.resource = std::move(resource);
    k.namespaced = namespaced;
    return k;
}

const client::ResourceKind pods = kind("", "pods", true);
const client::ResourceKind deployments = kind("apps", "deployments", true);
const client::ResourceKind nodes = kind("", "nodes", false);

// IP and Node carry priority 1, which makes them wide columns. Sort indexes count from Name at 0,
// so Restarts is column 3.
std::vector<client::TableColumnDefinition> podColumns()
{
    return {column("Name", "string", 0, "name"), column("Ready", "string"), column("Status", "string"),
            column("Restarts", "string"), column("Age", "string"), column("IP", "string", 1),
            column("Node", "string", 1)};
}

std::vector<std::string> columnNames(const std::vector<client::TableColumnDefinition>& columns)
{
    std::vector<std::string> out;
    for (const auto& c : columns)
        out.push_back(c.name);
    return out;
}

class ResourceTableStateTest : public ::testing::Test {
protected:
    UserDefaults& defaults() { return *temporary.defaults; }
    // Metrics count as available and no selectors are active; tests that need it otherwise spell
    // out the inputs themselves.
    ResourceTableInputs inputs(client::ResourceKind k, std::vector<client::TableColumnDefinition> columns,
                               std::optional<std::string> ns = "shop")
    {
        return {"prod", std::move(k), std::move(ns), std::move(columns), true, false};
    }
    // Dereferences the looked-up value unchecked, so the kind must have been seeded or saved
    // before this is called.
    boost::json::value stored(const std::string& kindID) { return *defaults().value("dorvane.viewstate.prod." + kindID); }

    TemporaryDefaults temporary;
};

TEST_F(ResourceTableStateTest, AStoredServerColumnSortWaitsForItsColumn)
{
    defaults().set("dorvane.viewstate.prod.deployments.apps",
                   boost::json::parse(R"({"sortColumn":"Restarts","sortReverse":true,"wide":true,"filter":"api"})"));
    ResourceTableState state(defaults(), nullptr);
    // With no columns yet, the name "Restarts" has no index to resolve to, so the sort is held
    // back while filter and wide apply at once.
    state.setInputs(inputs(deployments, {}));
    EXPECT_TRUE(state.sortOrder().empty());
    EXPECT_EQ(state.pendingSortRestore(), (ResourceTableViewState::PendingSort{"Restarts", true}));
    EXPECT_EQ(state.filter(), "api");
    EXPECT_TRUE(state.wide());
    EXPECT_FALSE(state.metricsSwitch()); // absent reads as off

    // A save while the column is unknown keeps the waiting sort.
    state.setFilter("ap");
    EXPECT_EQ(stored("deployments.apps").at("sortColumn"), "Restarts");

    state.setInputs(inputs(deployments, {column("Name", "string", 0, "name"), column("Restarts", "integer")}));
    // Restarts is now at index 1. Its integer type gives the numeric comparison and the stored
    // sortReverse gives the reverse order.
    EXPECT_EQ(state.sortOrder(), (std::vector<CellComparator>{{1, Semantic::numeric, Order::reverse}}));
    EXPECT_FALSE(state.pendingSortRestore());
}

TEST_F(ResourceTableStateTest, ASortWhoseColumnNeverArrivesIsDroppedAtTheNextSave)
{
    defaults().set("dorvane.viewstate.prod.deployments.apps",
                   boost::json::parse(R"({"sortColumn":"Restarts","sortReverse":false,"wide":false,"filter":""})"));
    ResourceTableState state(defaults(), nullptr);
    state.setInputs(inputs(deployments, {}));
    // Columns have arrived and Restarts is not among them, which ends the wait: nothing is sorted,
    // and the next save leaves the name out.
    state.setInputs(inputs(deployments, {column("Name", "string", 0, "name"), column("Up-to-date", "integer")}));
    EXPECT_TRUE(state.sortOrder().empty());
    state.setWide(true);
    EXPECT_FALSE(stored("deployments.apps").as_object().contains("sortColumn"));
}

TEST_F(ResourceTableStateTest, ASortSurvivesAWatchThatStartsOverWithoutColumns)
{
    const std::vector<client::TableColumnDefinition> columns{column("Name", "string", 0, "name"),
                                                             column("Available", "integer")};
    ResourceTableState state(defaults(), nullptr);
    state.setInputs(inputs(deployments, columns));
    state.setSortOrder({{1, Semantic::numeric, Order::reverse}});

    // A restarted watch holds no columns until its list arrives.
    state.setInputs(inputs(deployments, {}));
    // The active sort has turned back into a waiting one. Its index 1 would mean nothing without
    // columns, so it is kept by the name Available.
    EXPECT_EQ(state.pendingSortRestore(), (ResourceTableViewState::PendingSort{"Available", true}));
    EXPECT_EQ(stored("deployments.apps").at("sortColumn"), "Available");

    state.setInputs(inputs(deployments, columns));
    EXPECT_EQ(state.sortOrder(), (std::vector<CellComparator>{{1, Semantic::numeric, Order::reverse}}));
}

TEST_F(ResourceTableStateTest, SortsResolveByColumnNameWithTheTableOwnColumnsFirst)
{
    // Holds a server column called CPU and two called Ready with different types, so that a wrong
    // choice shows in the index or the comparison.
    const std::vector<client::TableColumnDefinition> columns{column("Name", "string", 0, "name"),
                                                             column("CPU", "string"), column("Age", "string"),
                                                             column("Ready", "string"), column("Ready", "integer")};
    struct Case {
        std::optional<std::string> column;
        std::optional<CellComparator> expected;
    };
    // Sorts on the table's own columns carry index 0 and are told apart by their semantic; server
    // columns carry their position. Ready gives index 3 with text, where the second one would give
    // 4 with numeric. A name found nowhere, or no name, gives no sort.
    const std::vector<Case> cases{
        {"Name", CellComparator{0, Semantic::rowName, Order::forward}},
        {"Namespace", CellComparator{0, Semantic::rowNamespace, Order::forward}},
        {"CPU", CellComparator{0, Semantic::metricCPU, Order::forward}}, // a server "CPU" loses
        {"Memory", CellComparator{0, Semantic::metricMemory, Order::forward}},
        {"Age", CellComparator{2, Semantic::duration, Order::forward}},
        {"Ready", CellComparator{3, Semantic::text, Order::forward}}, // the first of that name
        {"IP", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResourceTableViewState::resolve(c.column, false, columns), c.expected) << c.column.value_or("-");
}

TEST_F(ResourceTableStateTest, SortsAreSavedPerKindByColumnName)
{
    ResourceTableState state(defaults(), nullptr);
    state.setInputs(inputs(deployments, {column("Name", "string", 0, "name"), column("Ready", "string")}));
    state.setSortOrder({{1, Semantic::text, Order::reverse}});
    // The save writes the whole view state, not just the sort: index 1 becomes the name Ready, and
    // the untouched switches and filter go in with their defaults.
    EXPECT_EQ(stored("deployments.apps"),
              boost::json::parse(R"({"sortColumn":"Ready","sortReverse":true,"wide":false,"filter":"","metrics":false})"));

    state.setInputs(inputs(nodes, {column("Name", "string", 0, "name"), column("Status", "string")}, std::nullopt));
    // Nodes have no stored entry, so the deployments sort must not leak into them when the same
    // state object changes kind.
    EXPECT_TRUE(state.sortOrder().empty());
    state.setSortOrder({{0, Semantic::rowName, Order::forward}});
    EXPECT_EQ(stored("nodes").at("sortColumn"), "Name");

    // A second state over the same defaults stands for a later session and has to get its sort
    // from storage alone.
    ResourceTableState reopened(defaults(), nullptr);
    reopened.setInputs(inputs(deployments, {column("Name", "string", 0, "name"), column("Ready", "string")}));
    EXPECT_EQ(reopened.sortOrder(), (std::vector<CellComparator>{{1, Semantic::text, Order::reverse}}));
}

// Either half of the storage key may be missing: first the context, then the kind. The filter
// still changes in memory, but there is no key to save it under.
TEST_F(ResourceTableStateTest, WithoutAContextOrAKindNothingIsReadOrWritten)
{
    ResourceTableState state(defaults(), nullptr);
    state.setInputs({std::nullopt, deployments, "shop", {}, true, false});
    state.setFilter("x");
    state.setInputs({"prod", std::nullopt, "shop", {}, true, false});
    state.setFilter("y");
    EXPECT_EQ(state.filter(), "y");
    defaults().flush();
    EXPECT_FALSE(defaults().contains("dorvane.viewstate.prod.deployments.apps"));
}

TEST_F(ResourceTableStateTest, PodModeUsesTheBrowseStateAndLeavesTheViewStateAlone)
{
    // A view state with its own filter is planted first, so that both reading it and overwriting
    // it in pod mode would show.
    defaults().set("dorvane.viewstate.prod.pods", boost::json::parse(R"({"sortReverse":false,"wide":false,"filter":"legacy"})"));
    PodBrowseState browse("prod", defaults());
    ResourceTableState state(defaults(), &browse);
    state.setInputs(inputs(pods, podColumns(), std::nullopt));
    ASSERT_TRUE(state.podMode());
    state.setFilter("web");
    state.setWide(true);
    EXPECT_EQ(browse.filter(), "web");
    EXPECT_TRUE(browse.wide());
    EXPECT_EQ(state.filter(), "web");
    EXPECT_EQ(stored("pods").at("filter"), "legacy");

    // A header click on Restarts stores a shared sort that the typed table can show too.
    state.setSortOrder({{3, Semantic::numeric, Order::reverse}});
    // Column 3 is translated to its name before it reaches the browse state. Reading it back gives
    // the numeric comparison, although the server declares Restarts as a string.
    EXPECT_EQ(browse.preferences().sort, (PodBrowseSort{"Restarts", true, PodBrowseSort::Compatibility::shared, std::nullopt}));
    EXPECT_EQ(state.sortOrder(), (std::vector<CellComparator>{{3, Semantic::numeric, Order::reverse}}));
    EXPECT_FALSE(state.sortBanner());

    // A sort only the typed table can show: Name here, with the notice, and the stored sort kept.
    browse.setSort({"Ready", false, PodBrowseSort::Compatibility::typedOnly, std::nullopt});
    // Ready cannot be sorted on here although it is among the columns, because the sort is marked
    // typedOnly; the fallback is Name at index 0.
    EXPECT_EQ(state.sortOrder(), (std::vector<CellComparator>{{0, Semantic::rowName, Order::forward}}));
    EXPECT_EQ(state.sortBanner(), "Sorting by Name here. Your Ready sort will return when available.");
    // Such a write has to be recognised as the fallback itself. Storing it would replace the Ready
    // sort that the notice promises to bring back.
    state.setSortOrder({{0, Semantic::rowName, Order::forward}}); // the table writing back what it shows
    EXPECT_EQ(browse.preferences().sort.column, "Ready");

    // Another context's browse state does not apply.
    PodBrowseState other("staging", defaults());
    // The browse state belongs to staging while the inputs name prod, so the kind being pods is
    // not enough for pod mode.
    ResourceTableState foreign(defaults(), &other);
    foreign.setInputs(inputs(pods, podColumns(), std::nullopt));
    EXPECT_FALSE(foreign.podMode());
}

// Name is never in the expected lists, as data columns are those beside it. Namespace leads when a
// namespaced kind is shown across all namespaces, and nodes go without it. CPU and Memory come
// last and need three things together: the switch on, availability known to be true, and a kind
// that has metrics.
TEST_F(ResourceTableStateTest, DataColumnsFollowScopeWideAndMetrics)
{
    struct Case {
        const char* name;
        client::ResourceKind kind;
        std::optional<std::string> ns;
        bool wide;
        bool metricsSwitch;
        // Three answers: yes, no and not known yet. Unknown is treated like no, so the columns do
        // not appear before the answer does.
        std::optional<bool> available;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"one namespace", pods, "shop", false, false, true, {"Ready", "Status", "Restarts", "Age"}},
        {"wide", pods, "shop", true, false, true, {"Ready", "Status", "Restarts", "Age", "IP", "Node"}},
        {"all namespaces", pods, std::nullopt, false, false, true, {"Namespace", "Ready", "Status", "Restarts", "Age"}},
        {"metrics", pods, "shop", false, true, true, {"Ready", "Status", "Restarts", "Age", "CPU", "Memory"}},
        {"metrics unknown", pods, "shop", false, true, std::nullopt, {"Ready", "Status", "Restarts", "Age"}},
        {"metrics off", pods, "shop", false, true, false, {"Ready", "Status", "Restarts", "Age"}},
        {"cluster scoped", nodes, std::nullopt, false, false, true, {"Ready", "Status", "Restarts", "Age"}},
        {"no metrics kind", deployments, "shop", false, true, true, {"Ready", "Status", "Restarts", "Age"}},
    };
    for (const Case& c : cases) {
        // Each case gets its own defaults, because the setters save under the kind's key and the
        // next case of that kind would load those switches.
        TemporaryDefaults fresh;
        ResourceTableState state(*fresh.defaults, nullptr);
        state.setInputs({"prod", c.kind, c.ns, podColumns(), c.available, false});
        state.setWide(c.wide);
        state.setMetricsSwitch(c.metricsSwitch);
        EXPECT_EQ(columnNames(state.dataColumns()), c.expected) << c.name;
    }
}

TEST_F(ResourceTableStateTest, WideIsOfferedOnlyWhenTheServerSendsWideColumns)
{
    ResourceTableState state(defaults(), nullptr);
    state.setInputs(inputs(deployments, {column("Name", "string", 0, "name"), column("Ready", "string")}));
    EXPECT_FALSE(state.wideAvailable());
    state.setInputs(inputs(deployments, {column("Name", "string", 0, "name"), column("Images", "string", 1)}));
    EXPECT_TRUE(state.wideAvailable());
    // Taken as a copy before the switch flips, to show that the identity changes with the visible
    // columns: Images joins it only once wide is on.
    const std::string narrow = state.columnIdentity();
    state.setWide(true);
    EXPECT_EQ(narrow, "deployments.apps|");
    EXPECT_EQ(state.columnIdentity(), "deployments.apps|Images");
}

// An overlay is chosen in order of urgency. A failed watch covers even existing rows, and a kind
// that is gone is reported as such. After that a filter with no matches explains an empty table
// before the namespace does, and a table still connecting shows nothing, as it cannot yet be
// called empty.
TEST_F(ResourceTableStateTest, OverlaysFollowTheWatchAndTheRows)
{
    struct Case {
        const char* name;
        WatchState watch;
        // Whether the watch holds rows at all, as opposed to projectedEmpty, which says that none
        // are left to show. Both true means the filter hides them.
        bool hasRows;
        bool projectedEmpty;
        std::string filter;
        std::optional<std::string> ns;
        bool selectors;
        Overlay::Kind kind;
        std::string title;
        Overlay::Action action;
    };
    // The two reconnecting cases differ in their message alone: "HTTP 403: forbidden" counts as a
    // failure to retry, while "connection reset" passes without an overlay. In the empty cases,
    // clearing selectors is offered ahead of showing all namespaces, and with no namespace chosen
    // there is nothing wider to offer.
    const std::vector<Case> cases{
        {"failed covers rows", WatchState::failed("forbidden"), true, false, "", "shop", false,
         Overlay::Kind::failed, "Watch failed", Overlay::Action::retry},
        {"list refused", WatchState::reconnecting("HTTP 403: forbidden"), false, true, "", "shop", false,
         Overlay::Kind::failed, "Watch failed", Overlay::Action::retry},
        {"reconnecting otherwise", WatchState::reconnecting("connection reset"), false, true, "", "shop", false,
         Overlay::Kind::none, "", Overlay::Action::none},
        {"gone", WatchState::gone("not served"), false, true, "", "shop", false, Overlay::Kind::kindGone,
         "Kind no longer served", Overlay::Action::none},
        {"rows shown", WatchState::watching(), true, false, "", "shop", false, Overlay::Kind::none, "",
         Overlay::Action::none},
        {"filter hides all", WatchState::watching(), true, true, "zz", "shop", false, Overlay::Kind::noSearchResults,
         "No Results for \u201czz\u201d", Overlay::Action::none},
        {"still connecting", WatchState::connecting(), false, true, "", "shop", false, Overlay::Kind::none, "",
         Overlay::Action::none},
        {"empty with filter", WatchState::watching(), false, true, "zz", "shop", false, Overlay::Kind::noSearchResults,
         "No Results for \u201czz\u201d", Overlay::Action::none},
        {"empty namespace", WatchState::watching(), false, true, "", "shop", false, Overlay::Kind::empty,
         "No deployments in shop", Overlay::Action::showAllNamespaces},
        {"selectors", WatchState::watching(), false, true, "", "shop", true, Overlay::Kind::empty,
         "No deployments in shop", Overlay::Action::clearSelectors},
        {"all namespaces", WatchState::watching(), false, true, "", std::nullopt, false, Overlay::Kind::empty,
         "No deployments in any namespace", Overlay::Action::none},
    };
    for (const Case& c : cases) {
        TemporaryDefaults fresh;
        ResourceTableState state(*fresh.defaults, nullptr);
        state.setInputs({"prod", deployments, c.ns, {}, true, c.selectors});
        state.setFilter(c.filter);
        Overlay overlay = state.overlay(c.watch, c.hasRows, c.projectedEmpty);
        EXPECT_EQ(overlay.kind, c.kind) << c.name;
        EXPECT_EQ(overlay.title, c.title) << c.name;
        EXPECT_EQ(overlay.action, c.action) << c.name;
    }
    ResourceTableState state(defaults(), nullptr);
    // The fixture's defaults hold nothing yet in this test, so the filter is empty and the
    // selectors are left as the explanation.
    state.setInputs({"prod", deployments, "shop", {}, true, true});
    EXPECT_EQ(state.overlay(WatchState::watching(), false, true).description,
              "The active label/field selectors may be filtering everything out.");
    // A failure puts its own message in the description, ahead of the hint about selectors that
    // are still active here.
    EXPECT_EQ(state.overlay(WatchState::failed("boom"), false, true).description, "boom");
    EXPECT_TRUE(state.overlay(WatchState::failed("boom"), false, true).monospacedDescription);
}

TEST_F(ResourceTableStateTest, JAndKMoveTheSelectionWithinTheRows)
{
    // The helper builds the ids from namespace and name, so these rows are uid-ns-a, uid-ns-b and
    // uid-ns-c.
    const std::vector<Row> rows{row("a", "ns", {}), row("b", "ns", {}), row("c", "ns", {})};
    struct Case {
        std::optional<std::string> current;
        int step;
        std::optional<std::string> expected;
    };
    // Without a selection, a step down enters at the first row and a step up at the last. At
    // either end the selection stays where it is instead of wrapping round. An id that is no
    // longer among the rows counts as no selection, so "gone" with step 1 lands on the first row.
    const std::vector<Case> cases{
        {std::nullopt, 1, "uid-ns-a"},  {std::nullopt, -1, "uid-ns-c"}, {"uid-ns-a", 1, "uid-ns-b"},
        {"uid-ns-c", 1, "uid-ns-c"},    {"uid-ns-a", -1, "uid-ns-a"},   {"gone", 1, "uid-ns-a"},
        {"uid-ns-b", -1, "uid-ns-a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResourceTableState::moveSelection(c.current, rows, c.step), c.expected) << c.current.value_or("-");
    // With no rows there is nothing to select, so the result is empty and not an id.
    EXPECT_FALSE(ResourceTableState::moveSelection(std::nullopt, {}, 1));
}

// The id joins the metrics switch, the resource, the namespace and the client, so a change in one
// of them yields another id.
TEST_F(ResourceTableStateTest, TheMetricsTaskRestartsWhenWhatItPollsChanges)
{
    ResourceTableState state(defaults(), nullptr);
    state.setInputs(inputs(pods, podColumns()));
    state.setMetricsSwitch(true);
    EXPECT_EQ(state.metricsTaskID("client-1"), "true|pods|shop|client-1");
    state.setMetricsSwitch(false);
    EXPECT_EQ(state.metricsTaskID("client-1"), "false|pods|shop|client-1");
    // An empty client id is written as a dash, which keeps the last field visible.
    EXPECT_EQ(state.metricsTaskID(""), "false|pods|shop|-");
}

} // namespace
} // namespace dorvane::tables
