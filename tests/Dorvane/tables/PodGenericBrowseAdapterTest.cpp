/*
 * Tests the functions that let the generic, server-defined table share PodBrowseState with the
 * typed pod table. resolve turns a stored sort into a comparator for the current server columns,
 * and sort goes the other way when a header is clicked. browseState decides whether the shared
 * state applies to the resource being shown at all, and applySelection passes a row on as a pod
 * selection when its id proves which pod it is. The functions hold no state of their own, so the
 * cases can run in any order.
 */
#include "Dorvane/tables/PodGenericBrowseAdapter.h"

#include "Dorvane/tables/PodBrowseState.h"
#include "tests/Dorvane/tables/TableTestSupport.h"

#include <gtest/gtest.h>

namespace dorvane::tables {
namespace {

using namespace testing;
using namespace PodGenericBrowseAdapter;
using Compatibility = PodBrowseSort::Compatibility;
using Semantic = CellComparator::Semantic;
using Order = CellComparator::Order;

// Name ascending is the comparator of the fallback, and the case tables below use it to mean that
// a stored sort could not be shown.
const CellComparator byNameComparator{0, Semantic::rowName, Order::forward};

// The order matters, since expected comparators name columns by position: Restarts is 3, Age is 4
// and IP is 5. IP and Node carry priority 1, which hides them unless the table is wide.
std::vector<client::TableColumnDefinition> serverPodColumns()
{
    return {column("Name", "string", 0, "name"), column("Ready", "string"), column("Status", "string"),
            column("Restarts", "string"), column("Age", "string"), column("IP", "string", 1),
            column("Node", "string", 1)};
}

TEST(PodGenericBrowseAdapterTest, StoredSortsResolveAgainstTheServerColumns)
{
    struct Case {
        const char* name;
        PodBrowseSort stored;
        std::vector<client::TableColumnDefinition> columns;
        bool allNamespaces;
        bool wide;
        bool metrics;
        CellComparator expected; // byNameComparator means the fallback
    };
    const auto columns = serverPodColumns();
    // A stored sort must fit the columns as they are now. IP saved with the type string is refused
    // once its type is given as integer, whereas a sort without a type accepts the column as
    // found. Restarts resolves to numeric whether the server sends strings or integers, but two
    // columns of that name are ambiguous and give the fallback. Namespace needs the all-namespaces
    // view, CPU needs metrics, and IP needs the wide view. Ready is refused both as typedOnly and
    // as shared.
    const std::vector<Case> cases{
        {"typed only", {"Ready", false, Compatibility::typedOnly, {}}, columns, false, false, false, byNameComparator},
        {"name reverse", {"Name", true, Compatibility::shared, {}}, columns, false, false, false,
         {0, Semantic::rowName, Order::reverse}},
        {"namespace in one", {"Namespace", false, Compatibility::genericOnly, {}}, columns, false, false, false, byNameComparator},
        {"namespace in all", {"Namespace", false, Compatibility::genericOnly, {}}, columns, true, false, false,
         {0, Semantic::rowNamespace, Order::forward}},
        {"cpu hidden", {"CPU", false, Compatibility::shared, {}}, columns, false, false, false, byNameComparator},
        {"cpu shown", {"CPU", true, Compatibility::shared, {}}, columns, false, false, true,
         {0, Semantic::metricCPU, Order::reverse}},
        {"string restarts shared", {"Restarts", false, Compatibility::shared, {}}, columns, false, false, false,
         {3, Semantic::numeric, Order::forward}},
        {"integer restarts shared", {"Restarts", false, Compatibility::shared, {}},
         {column("Name", "string"), column("Restarts", "integer")}, false, false, false,
         {1, Semantic::numeric, Order::forward}},
        {"two restarts columns", {"Restarts", false, Compatibility::shared, {}},
         {column("Restarts", "integer"), column("Restarts", "integer")}, false, false, false, byNameComparator},
        {"string age shared", {"Age", true, Compatibility::shared, {}}, columns, false, false, false,
         {4, Semantic::duration, Order::reverse}},
        {"wide-only ip, narrow", {"IP", false, Compatibility::genericOnly, "string"}, columns, false, false, false,
         byNameComparator},
        {"wide-only ip, wide", {"IP", false, Compatibility::genericOnly, "string"}, columns, false, true, false,
         {5, Semantic::text, Order::forward}},
        {"schema type changed", {"IP", false, Compatibility::genericOnly, "integer"}, columns, false, true, false,
         byNameComparator},
        {"no schema type", {"IP", false, Compatibility::genericOnly, {}}, columns, false, true, false,
         {5, Semantic::text, Order::forward}},
        {"shared not shared here", {"Ready", false, Compatibility::shared, {}}, columns, false, false, false, byNameComparator},
        {"column gone", {"Nominated Node", false, Compatibility::genericOnly, "string"}, columns, false, true, false,
         byNameComparator},
    };
    for (const Case& c : cases) {
        SortResolution resolution = resolve(c.stored, c.columns, c.allNamespaces, c.wide, c.metrics);
        EXPECT_EQ(resolution.comparator, c.expected) << c.name;
        // The expected sort is derived from the comparator: Name ascending for a stored column
        // other than Name means the fallback took over. Otherwise the stored sort must come back
        // whole, with its direction, compatibility and schema type.
        EXPECT_EQ(resolution.effective, c.expected == byNameComparator && c.stored.column != "Name" ? PodBrowseSort::fallback()
                                                                                          : c.stored)
            << c.name;
    }
}

TEST(PodGenericBrowseAdapterTest, HeaderClicksBecomeStoredSorts)
{
    const auto columns = serverPodColumns();
    struct Case {
        const char* name;
        CellComparator comparator;
        std::optional<PodBrowseSort> expected;
    };
    // Semantics such as rowName and metricMemory identify the column by themselves, so Memory is
    // recognised although its index 0 points at Name. For text, numeric and duration the index
    // picks the column, and 40 is beyond the seven available. Status is a string column, so a
    // numeric comparator for it gives nullopt. Ready is stored as genericOnly together with its
    // type string, which resolve can later check; the shared columns store no type.
    const std::vector<Case> cases{
        {"name", {0, Semantic::rowName, Order::reverse}, PodBrowseSort{"Name", true, Compatibility::shared, {}}},
        {"namespace", {0, Semantic::rowNamespace, Order::forward},
         PodBrowseSort{"Namespace", false, Compatibility::genericOnly, {}}},
        {"memory", {0, Semantic::metricMemory, Order::forward}, PodBrowseSort{"Memory", false, Compatibility::shared, {}}},
        {"ready as text", {1, Semantic::text, Order::forward},
         PodBrowseSort{"Ready", false, Compatibility::genericOnly, "string"}},
        {"status", {2, Semantic::text, Order::forward}, PodBrowseSort{"Status", false, Compatibility::shared, {}}},
        {"restarts", {3, Semantic::numeric, Order::reverse}, PodBrowseSort{"Restarts", true, Compatibility::shared, {}}},
        {"age", {4, Semantic::duration, Order::forward}, PodBrowseSort{"Age", false, Compatibility::shared, {}}},
        {"index beyond the columns", {40, Semantic::text, Order::forward}, std::nullopt},
        {"semantic that does not fit", {2, Semantic::numeric, Order::forward}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sort(c.comparator, columns), c.expected) << c.name;
}

TEST(PodGenericBrowseAdapterTest, TheBrowseStateAppliesOnlyToCorePodsOfItsContext)
{
    TemporaryDefaults temporary;
    PodBrowseState state("prod", *temporary.defaults);
    // Both kinds have the plural name pods and differ in their API group, so matching on the name
    // alone would also hand the state to pod metrics. A missing context, kind or state gives a
    // null pointer.
    client::ResourceKind pods{"", "v1", "pods", "Pod", "pod", true, {}, {}, {}};
    client::ResourceKind metricsPods{"metrics.k8s.io", "v1beta1", "pods", "PodMetrics", "", true, {}, {}, {}};
    EXPECT_EQ(browseState(&state, pods, std::string("prod")), &state);
    EXPECT_EQ(browseState(&state, pods, std::string("staging")), nullptr);
    EXPECT_EQ(browseState(&state, pods, std::nullopt), nullptr);
    EXPECT_EQ(browseState(&state, metricsPods, std::string("prod")), nullptr);
    EXPECT_EQ(browseState(&state, std::nullopt, std::string("prod")), nullptr);
    EXPECT_EQ(browseState(nullptr, pods, std::string("prod")), nullptr);
}

TEST(PodGenericBrowseAdapterTest, OnlyARowWhoseIdIsThePodUidBecomesASelection)
{
    std::vector<PodBrowseIdentity> applied;
    auto apply = [&](const PodBrowseIdentity& identity) { applied.push_back(identity); };
    auto resolveAs = [](std::optional<PodBrowseIdentity> identity) {
        // The identity is captured by copy because the returned function is called after resolveAs
        // has ended and its parameter is gone.
        return [identity](const std::string&) { return identity; };
    };
    PodBrowseIdentity web{"prod", "u1", "shop", "web"};
    // The first two calls fail for lack of an id or of a resolved pod. The third does resolve to
    // web, but its id shop/web is not the uid u1, so it is not applied. The last call meets all
    // conditions and is the single entry recorded.
    applySelection(std::nullopt, resolveAs(web), apply);
    applySelection("u1", resolveAs(std::nullopt), apply);
    applySelection("shop/web", resolveAs(web), apply); // a row without a uid
    applySelection("u1", resolveAs(web), apply);
    EXPECT_EQ(applied, (std::vector<PodBrowseIdentity>{web}));
}

} // namespace
} // namespace dorvane::tables
