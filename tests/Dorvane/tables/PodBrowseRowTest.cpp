/*
 * Exercises the typed pod table's pure functions and its write path into PodBrowseState.
 * PodBrowseRow::rows takes pods, a context, preferences and metric samples, and the tests read
 * back the names in display order to check filtering and sorting together. effectiveSort decides
 * whether a stored sort can be shown or the fallback must replace it, and applySortOrder carries a
 * header click back into the state. The two belong together: a fallback that was merely displayed
 * must not overwrite the sort it stands in for.
 */
#include "Dorvane/tables/PodBrowseRow.h"

#include "Dorvane/tables/PodBrowseState.h"
#include "tests/Dorvane/tables/TableTestSupport.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

namespace dorvane::tables {
namespace {

using Compatibility = PodBrowseSort::Compatibility;
using Column = PodBrowseRow::Column;
namespace json = boost::json;

// Builds the pod from JSON, so it passes through the same decoding as server data. A nullopt
// leaves the member out altogether, which is a different input from an empty string; the tests use
// both for the uid.
std::shared_ptr<const kube::Pod> pod(std::optional<std::string> uid, std::optional<std::string> ns, std::string name,
                                     std::string phase = "Running", std::optional<std::string> created = "2026-12-01T10:00:00Z")
{
    json::object meta{{"name", name}};
    if (uid)
        meta["uid"] = *uid;
    if (ns)
        meta["namespace"] = *ns;
    if (created)
        meta["creationTimestamp"] = *created;
    json::object object{{"apiVersion", "v1"}, {"kind", "Pod"}, {"metadata", meta},
                        {"status", json::object{{"phase", phase}}}};
    return std::make_shared<const kube::Pod>(kube::Pod::fromJSON(object));
}

std::vector<std::string> podRowNames(const std::vector<PodBrowseRow>& rows)
{
    std::vector<std::string> out;
    for (const PodBrowseRow& r : rows)
        out.push_back(r.identity.name);
    return out;
}

// Leaves filter, metrics and wide at their defaults, so a test that sorts by CPU has to switch
// metrics on itself.
PodBrowsePreferences sortedBy(std::string column, bool reverse = false, Compatibility compatibility = Compatibility::shared)
{
    PodBrowsePreferences preferences;
    preferences.sort = {std::move(column), reverse, compatibility, std::nullopt};
    return preferences;
}

TEST(PodBrowseRowTest, OnlyPodsWithAnIdentityAndAMatchingNameAreShown)
{
    std::vector<std::shared_ptr<const kube::Pod>> pods{
        pod("u1", "shop", "web-7d9"), pod("", "shop", "web-empty-uid"), pod("u3", std::nullopt, "web-no-ns"),
        pod("u4", "wb7-team", "api"), // the namespace holds the letters, the name does not
    };
    PodBrowsePreferences preferences;
    preferences.filter = "wb7";
    // The filter matches letters in order with gaps allowed: w, b and 7 are found in web-7d9 by
    // skipping the e and the dash. The pod api stays out because its namespace is not searched.
    EXPECT_EQ(podRowNames(PodBrowseRow::rows(pods, "prod", preferences, false, {})), (std::vector<std::string>{"web-7d9"}));
    preferences.filter.clear();
    // With no filter, api appears, yet the pods with an empty uid or no namespace are still
    // missing. This shows that they are dropped for lack of an identity and not by the name match.
    EXPECT_EQ(podRowNames(PodBrowseRow::rows(pods, "prod", preferences, false, {})), (std::vector<std::string>{"api", "web-7d9"}));
}

TEST(PodBrowseRowTest, ColumnsSortWithTiesByNamespaceNameAndUidInBothDirections)
{
    std::vector<std::shared_ptr<const kube::Pod>> pods{
        pod("u2", "b", "same", "Running"), pod("u1", "a", "same", "Running"), pod("u3", "a", "other", "Pending"),
        pod("u4", "a", "fresh", "Running", "2026-12-10T10:00:00Z"), pod("u5", "a", "timeless", "Running", std::nullopt)};
    struct Case {
        PodBrowsePreferences preferences;
        std::vector<std::string> expected;
    };
    // Reversing turns round the column's own order but not the ties. Pending moves from first to
    // last, while the Running pods keep namespace a before b and, inside a, the order fresh, same,
    // timeless. Age ascending puts the pod without a creation time first, then the youngest; the
    // three pods of equal age follow by namespace and name.
    const std::vector<Case> cases{
        {sortedBy("Status"), {"other", "fresh", "same", "timeless", "same"}},
        {sortedBy("Status", true), {"fresh", "same", "timeless", "same", "other"}},
        {sortedBy("Age"), {"timeless", "fresh", "other", "same", "same"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(podRowNames(PodBrowseRow::rows(pods, "prod", c.preferences, false, {})), c.expected)
            << c.preferences.sort.column << c.preferences.sort.reverse;
}

TEST(PodBrowseRowTest, PodsWithoutASampleSortFirstByCPUAscendingAndLastDescending)
{
    std::vector<std::shared_ptr<const kube::Pod>> pods{pod("u1", "ns", "busy"), pod("u2", "ns", "none"),
                                                        pod("u3", "ns", "idle")};
    // Samples are keyed by namespace and name joined with a slash. The pod none has no entry, so
    // its sort key is -1, below the 1'000'000 of idle and the 900'000'000 of busy. That one value
    // places it first ascending and last descending without a special case for direction.
    MetricsStore::Samples samples{{"ns/busy", {900'000'000, 1}}, {"ns/idle", {1'000'000, 1}}};
    PodBrowsePreferences ascending = sortedBy("CPU");
    ascending.metrics = true;
    EXPECT_EQ(podRowNames(PodBrowseRow::rows(pods, "c", ascending, true, samples)),
              (std::vector<std::string>{"none", "idle", "busy"}));
    PodBrowsePreferences descending = sortedBy("CPU", true);
    descending.metrics = true;
    std::vector<PodBrowseRow> rows = PodBrowseRow::rows(pods, "c", descending, true, samples);
    EXPECT_EQ(podRowNames(rows), (std::vector<std::string>{"busy", "idle", "none"}));
    EXPECT_EQ(rows.back().value.cpuText, "");
    EXPECT_EQ(rows.back().value.cpuSortKey, -1);
    // Metrics not available: CPU cannot be shown and Name ascending stands in.
    EXPECT_EQ(podRowNames(PodBrowseRow::rows(pods, "c", descending, false, samples)),
              (std::vector<std::string>{"busy", "idle", "none"}));
}

TEST(PodBrowseRowTest, StoredSortsShowWhereThisTableCan)
{
    struct Case {
        PodBrowseSort stored;
        bool metrics;
        bool wide;
        bool shown;
    };
    // A sort that can be shown comes back unchanged, including its direction. Node needs the wide
    // flag and Memory the metrics flag, and neither flag can replace the other. Ready is accepted
    // as typedOnly but not as shared, so the compatibility has to fit the column as well as the
    // name. IP, Namespace and Selector give the fallback even with both flags on.
    const std::vector<Case> cases{
        {{"IP", false, Compatibility::genericOnly, "string"}, true, true, false},
        {{"Namespace", false, Compatibility::genericOnly, std::nullopt}, true, true, false},
        {{"Restarts", true, Compatibility::shared, std::nullopt}, false, false, true},
        {{"Age", false, Compatibility::shared, std::nullopt}, false, false, true},
        {{"Ready", false, Compatibility::typedOnly, std::nullopt}, false, false, true},
        {{"Ready", false, Compatibility::shared, std::nullopt}, false, false, false},
        {{"Node", false, Compatibility::shared, std::nullopt}, false, false, false},
        {{"Node", false, Compatibility::shared, std::nullopt}, false, true, true},
        {{"Memory", false, Compatibility::shared, std::nullopt}, false, true, false},
        {{"Memory", false, Compatibility::shared, std::nullopt}, true, false, true},
        {{"Selector", false, Compatibility::shared, std::nullopt}, true, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PodBrowseRow::effectiveSort(c.stored, c.metrics, c.wide),
                  c.shown ? c.stored : PodBrowseSort::fallback())
            << c.stored.column;
}

TEST(PodBrowseRowTest, HeaderClicksStoreSortsAndWritingBackTheFallbackKeepsTheStoredOne)
{
    testing::TemporaryDefaults temporary;
    PodBrowseState state("prod", *temporary.defaults);
    state.setSort({"IP", true, Compatibility::genericOnly, "string"});
    // IP cannot be shown here, so the table displays Name ascending. Getting that same order back
    // is not a new choice, and storing it would lose the IP sort for the generic table.
    PodBrowseRow::applySortOrder({{Column::name, false}}, state, false); // what the table shows
    EXPECT_EQ(state.preferences().sort.column, "IP");
    // A real change does replace the stored sort, and the column decides its compatibility: Ready
    // becomes typedOnly, Restarts becomes shared.
    PodBrowseRow::applySortOrder({{Column::ready, true}}, state, false);
    EXPECT_EQ(state.preferences().sort, (PodBrowseSort{"Ready", true, Compatibility::typedOnly, std::nullopt}));
    PodBrowseRow::applySortOrder({{Column::restarts, false}}, state, false);
    EXPECT_EQ(state.preferences().sort, (PodBrowseSort{"Restarts", false, Compatibility::shared, std::nullopt}));
    // An empty order carries no column to store, so the last sort stays.
    PodBrowseRow::applySortOrder({}, state, false);
    EXPECT_EQ(state.preferences().sort.column, "Restarts");
}

} // namespace
} // namespace dorvane::tables
