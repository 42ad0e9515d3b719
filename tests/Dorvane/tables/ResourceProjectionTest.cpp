#include "Dorvane/tables/ResourceProjection.h"

#include "tests/Dorvane/tables/TableTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace dorvane::tables {
namespace {

using namespace testing;
using Semantic = CellComparator::Semantic;
using Order = CellComparator::Order;
using client::JSONValue;

const auto rebuildTime = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));

ResourceProjection::Intent sortedBy(std::vector<CellComparator> sort, std::string filter = "", bool all = false)
{
    return {std::move(filter), all, std::move(sort), std::nullopt};
}

TEST(ResourceProjectionTest, FilterMatchesNamesAndOnlyAcrossNamespacesAlsoTheNamespace)
{
    FakeSource fake({row("api", "shop", {}), row("web", "payments", {}), row("worker", "shop", {})}, {});
    struct Case {
        std::string filter;
        bool allNamespaces;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"", false, {"web", "api", "worker"}}, // the watcher's order: namespace, then name
        {"wr", false, {"worker"}},
        {"pay", false, {}},            // the namespace alone does not count in one namespace
        {"pay", true, {"web"}},        // across namespaces it does
        {"w", true, {"web", "worker"}}, // filtering keeps the watcher's order
    };
    for (const Case& c : cases) {
        ResourceProjection projection(testRules());
        EXPECT_EQ(names(projection.rebuild(fake.source, sortedBy({}, c.filter, c.allNamespaces), {}, rebuildTime)),
                  c.expected)
            << c.filter << " all=" << c.allNamespaces;
    }
}

TEST(ResourceProjectionTest, NumericCellsSortWithUnreadableCellsFirstByNamespaceNameAndId)
{
    FakeSource fake({row("twelve", "a", {"twelve", "12"}), row("three", "a", {"three", "3"}),
                     row("blank", "b", {"blank", ""}), row("missing", "a", {"missing"})},
                    {column("Name", "string"), column("Count", "integer")});
    ResourceProjection projection(testRules());
    EXPECT_EQ(names(projection.rebuild(fake.source, sortedBy({{1, Semantic::numeric, Order::forward}}), {}, rebuildTime)),
              (std::vector<std::string>{"missing", "blank", "three", "twelve"}));
}

TEST(ResourceProjectionTest, ReverseFlipsTheKeyButNeverTheTieBreak)
{
    FakeSource fake({row("b", "ns", {"b", "1"}), row("a", "ns", {"a", "1"}), row("c", "ns", {"c", "2"})},
                    {column("Name", "string"), column("Count", "integer")});
    ResourceProjection projection(testRules());
    EXPECT_EQ(names(projection.rebuild(fake.source, sortedBy({{1, Semantic::numeric, Order::reverse}}), {}, rebuildTime)),
              (std::vector<std::string>{"c", "a", "b"}));
}

// Many rows that tie on their key, handed over in any order: the result is the key's order, ties
// in the watcher's order (namespace, name, id), whatever the direction.
TEST(ResourceProjectionTest, TiesFollowTheWatchersOrderAtAnySize)
{
    std::mt19937 random(20261216);
    std::vector<Row> rows;
    for (int i = 0; i < 600; ++i) {
        const std::string name = "pod-" + std::to_string(random() % 200);
        rows.push_back(row(name, "ns-" + std::to_string(random() % 5), {name, std::to_string(random() % 4)}, std::nullopt,
                           "uid-" + std::to_string(i)));
    }
    std::shuffle(rows.begin(), rows.end(), random);
    FakeSource fake(rows, {column("Name", "string"), column("Count", "integer")});
    for (const Order order : {Order::forward, Order::reverse}) {
        std::vector<Row> expected = rows;
        std::sort(expected.begin(), expected.end(), [order](const Row& a, const Row& b) {
            const int left = std::stoi(a->cells[1].displayText()), right = std::stoi(b->cells[1].displayText());
            if (left != right)
                return order == Order::forward ? left < right : left > right;
            return watch::RowOrder::before(*a, *b);
        });
        ResourceProjection projection(testRules());
        EXPECT_EQ(projection.rebuild(fake.source, sortedBy({{1, Semantic::numeric, order}}), {}, rebuildTime), expected);
    }
}

TEST(ResourceProjectionTest, AgeColumnSortsByCreationTimeWhateverItsTypeAndEstimatesTheRest)
{
    // Servers type the built-in Age column as "string"; as text "3h" would sort before "45m".
    const auto created = [](int secondsBefore) {
        return kube::Timestamp(std::chrono::duration_cast<std::chrono::nanoseconds>(
            rebuildTime.time_since_epoch() - std::chrono::seconds(secondsBefore)));
    };
    for (const std::string type : {"string", "date"}) {
        FakeSource fake({row("old", "ns", {"old", "3h"}, created(3 * 3600)),
                         row("young", "ns", {"young", "45m"}, created(45 * 60)),
                         row("estimated", "ns", {"estimated", "5m"}),     // as if created 300 s ago
                         row("unreadable", "ns", {"unreadable", "n/a"})}, // -1 - now: as if created just now
                        {column("Name", "string"), column("Age", type)});
        ResourceProjection projection(testRules());
        EXPECT_EQ(
            names(projection.rebuild(fake.source, sortedBy({{1, Semantic::duration, Order::forward}}), {}, rebuildTime)),
            (std::vector<std::string>{"unreadable", "estimated", "young", "old"}))
            << type;
    }
}

TEST(ResourceProjectionTest, OtherDurationColumnsCompareTheParsedText)
{
    FakeSource fake({row("long", "ns", {"long", "2h"}, at("2020-01-01T00:00:00Z")),
                     row("short", "ns", {"short", "10s"}, at("2026-01-01T00:00:00Z")),
                     row("bad", "ns", {"bad", "soon"})},
                    {column("Name", "string"), column("Duration", "date")});
    ResourceProjection projection(testRules());
    EXPECT_EQ(names(projection.rebuild(fake.source, sortedBy({{1, Semantic::duration, Order::forward}}), {}, rebuildTime)),
              (std::vector<std::string>{"bad", "short", "long"}));
}

TEST(ResourceProjectionTest, RestartsSortByTheirLeadingCount)
{
    FakeSource fake({row("often", "ns", {"often", "12 (3h ago)"}), row("never", "ns", {"never", "0"}),
                     row("twice", "ns", {"twice", "2 (5m ago)"})},
                    {column("Name", "string"), column("Restarts", "string")});
    ResourceProjection projection(testRules());
    EXPECT_EQ(names(projection.rebuild(fake.source, sortedBy({{1, Semantic::numeric, Order::forward}}), {}, rebuildTime)),
              (std::vector<std::string>{"never", "twice", "often"}));
}

TEST(ResourceProjectionTest, TextsSortAsAFileBrowserDoes)
{
    FakeSource fake({row("pod-10", "ns", {}), row("Pod-9", "ns", {}), row("pod-1", "ns", {}), row("alpha", "ns", {})}, {});
    ResourceProjection projection(testRules());
    EXPECT_EQ(names(projection.rebuild(fake.source, sortedBy({{0, Semantic::rowName, Order::forward}}), {}, rebuildTime)),
              (std::vector<std::string>{"alpha", "pod-1", "Pod-9", "pod-10"}));
}

TEST(ResourceProjectionTest, UnchangedInputsReuseAndStoreOnlyChangesRefreshInTheOldOrder)
{
    Row a = row("a", "ns", {"a", "2"});
    Row b = row("b", "ns", {"b", "1"});
    FakeSource fake({a, b}, {column("Name", "string"), column("Count", "integer")});
    ResourceProjection projection(testRules());
    auto intent = sortedBy({{1, Semantic::numeric, Order::forward}});
    EXPECT_EQ(names(projection.rebuild(fake.source, intent, {}, rebuildTime)), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(projection.rebuilds(), 1);
    EXPECT_EQ(projection.materializations(), 1);

    projection.rebuild(fake.source, intent, {}, rebuildTime);
    EXPECT_TRUE(projection.lastCallReused());
    EXPECT_EQ(projection.rebuilds(), 1);
    EXPECT_EQ(projection.materializations(), 1);

    // A value change that the watcher says changes neither display nor order: new values, old order.
    Row changedA = row("a", "ns", {"a", "0"});
    fake.refreshValues({changedA, b});
    const std::vector<Row>& refreshed = projection.rebuild(fake.source, intent, {}, rebuildTime);
    EXPECT_EQ(names(refreshed), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(refreshed[1], changedA);
    EXPECT_EQ(projection.rebuilds(), 1);
    EXPECT_EQ(projection.materializations(), 2);

    // A publication that changed displayed content sorts again; a removed row is gone.
    fake.publish({changedA});
    EXPECT_EQ(names(projection.rebuild(fake.source, intent, {}, rebuildTime)), (std::vector<std::string>{"a"}));
    EXPECT_EQ(projection.rebuilds(), 2);
    EXPECT_GT(projection.elapsed().count(), 0);
    EXPECT_GE(projection.elapsed(), projection.maximumElapsed());
}

// A refresh reads each shown row where the filtered, sorted result found it; when the source no
// longer holds that row there, it projects afresh instead of showing a stale or foreign row.
TEST(ResourceProjectionTest, ARefreshFollowsEachRowToItsPlaceOrProjectsAfresh)
{
    const auto rows = [](const std::string& weight, const std::string& spare) {
        return std::vector<Row>{row("api", "ns", {"api", "5"}), row("job", "ns", {"job", "9"}),
                                row(spare, "ns", {spare, "1"}), row("web", "ns", {"web", weight})};
    };
    FakeSource fake(rows("3", "db"), {column("Name", "string"), column("Weight", "integer")});
    ResourceProjection projection(testRules());
    const auto intent = sortedBy({{1, Semantic::numeric, Order::reverse}}, "b"); // job, web, db
    EXPECT_EQ(names(projection.rebuild(fake.source, intent, {}, rebuildTime)),
              (std::vector<std::string>{"job", "web", "db"}));

    auto refreshed = rows("7", "db");
    fake.refreshValues(refreshed);
    const std::vector<Row>& values = projection.rebuild(fake.source, intent, {}, rebuildTime);
    EXPECT_EQ(names(values), (std::vector<std::string>{"job", "web", "db"})); // the old order
    EXPECT_EQ(values[1], refreshed[3]);
    EXPECT_EQ(values[2], refreshed[2]);
    EXPECT_EQ(projection.rebuilds(), 1);

    // As many rows, but one is another object: its old place says nothing about it.
    fake.refreshValues(rows("7", "bob"));
    EXPECT_EQ(names(projection.rebuild(fake.source, intent, {}, rebuildTime)),
              (std::vector<std::string>{"job", "web", "bob"}));
    EXPECT_EQ(projection.rebuilds(), 2);

    // Fewer rows.
    fake.refreshValues({row("job", "ns", {"job", "9"})});
    EXPECT_EQ(names(projection.rebuild(fake.source, intent, {}, rebuildTime)), (std::vector<std::string>{"job"}));
    EXPECT_EQ(projection.rebuilds(), 3);
}

TEST(ResourceProjectionTest, ANewWatcherAtTheAddressOfAGoneOneIsProjectedAfresh)
{
    FakeSource old({}, {});
    ResourceProjection projection(testRules());
    EXPECT_TRUE(projection.rebuild(old.source, {}, {}, rebuildTime).empty());

    // Same address and the same revision counts (both start from nothing), but other rows.
    FakeSource next({row("api", "shop", {}), row("web", "shop", {})}, {});
    next.source.watcher = old.source.watcher;
    next.source.watcherSerial = old.source.watcherSerial + 1;
    EXPECT_EQ(names(projection.rebuild(next.source, {}, {}, rebuildTime)), (std::vector<std::string>{"api", "web"}));
    EXPECT_FALSE(projection.lastCallReused());
}

TEST(ResourceProjectionTest, MetricSortsLookPodsUpByNamespaceAndNameAndNodesByName)
{
    MetricsStore::Samples podSamples{{"shop/idle", {0, 0}}, {"shop/busy", {0, 512.0}}, {"idle", {0, 1e9}}};
    FakeSource pods({row("busy", "shop", {}), row("none", "shop", {}), row("idle", "shop", {})}, {});
    ResourceProjection projection(testRules());
    ResourceProjection::Intent byMemory{"", false, {{0, Semantic::metricMemory, Order::forward}}, "pods"};
    // No sample sorts as -1, before a pod using 0 bytes.
    EXPECT_EQ(names(projection.rebuild(pods.source, byMemory, podSamples, rebuildTime)),
              (std::vector<std::string>{"none", "idle", "busy"}));

    MetricsStore::Samples nodeSamples{{"node-a", {2'000'000'000, 0}}, {"node-b", {500'000'000, 0}}};
    FakeSource nodes({row("node-a", std::nullopt, {}), row("node-b", std::nullopt, {}), row("node-c", std::nullopt, {})},
                     {});
    for (std::optional<std::string> resource : {std::optional<std::string>("nodes"), std::optional<std::string>()}) {
        ResourceProjection byCPU(testRules());
        ResourceProjection::Intent intent{"", false, {{0, Semantic::metricCPU, Order::reverse}}, resource};
        EXPECT_EQ(names(byCPU.rebuild(nodes.source, intent, nodeSamples, rebuildTime)),
                  (std::vector<std::string>{"node-a", "node-b", "node-c"}));
    }
}

TEST(ResourceProjectionTest, NewSamplesRebuildOnlyAProjectionSortedByAMetric)
{
    FakeSource pods({row("a", "ns", {}), row("b", "ns", {})}, {});
    MetricsStore::Samples first{{"ns/a", {1, 1}}, {"ns/b", {2, 2}}};
    MetricsStore::Samples second{{"ns/a", {3, 3}}, {"ns/b", {2, 2}}};
    ResourceProjection byName(testRules());
    ResourceProjection::Intent nameIntent{"", false, {{0, Semantic::rowName, Order::forward}}, "pods"};
    byName.rebuild(pods.source, nameIntent, first, rebuildTime);
    byName.rebuild(pods.source, nameIntent, second, rebuildTime);
    EXPECT_EQ(byName.rebuilds(), 1);
    EXPECT_TRUE(byName.lastCallReused());

    ResourceProjection byCPU(testRules());
    ResourceProjection::Intent cpuIntent{"", false, {{0, Semantic::metricCPU, Order::forward}}, "pods"};
    EXPECT_EQ(names(byCPU.rebuild(pods.source, cpuIntent, first, rebuildTime)), (std::vector<std::string>{"a", "b"}));
    byCPU.rebuild(pods.source, cpuIntent, first, rebuildTime);
    EXPECT_EQ(byCPU.rebuilds(), 1);
    EXPECT_EQ(names(byCPU.rebuild(pods.source, cpuIntent, second, rebuildTime)), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(byCPU.rebuilds(), 2);
}

} // namespace
} // namespace dorvane::tables
