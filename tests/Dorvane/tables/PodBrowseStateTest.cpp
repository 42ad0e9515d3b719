/*
 * Covers how pod browse preferences are loaded, migrated, changed and saved for one context, and
 * how a pod selection is accepted. A new PodBrowseState reads the preferences key first and falls
 * back to migrating the legacy keys when that value is absent or unusable; neither path writes
 * anything. Setters notify and persist when a value really changes, so a second state opened on
 * the same defaults sees the result. Tests that loop over stored inputs create new defaults for
 * each case, since a leftover key would change which path is taken.
 */
#include "Dorvane/tables/PodBrowseState.h"

#include "tests/Dorvane/tables/TableTestSupport.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

namespace dorvane::tables {
namespace {

using Compatibility = PodBrowseSort::Compatibility;

// GoogleTest constructs a new fixture for each test, so the temporary defaults, and the keys
// written to them, are not shared between tests.
class PodBrowseStateTest : public ::testing::Test {
protected:
    UserDefaults& defaults() { return *temporary.defaults; }
    void store(const std::string& key, const char* json) { defaults().set(key, boost::json::parse(json)); }

    testing::TemporaryDefaults temporary;
};

TEST_F(PodBrowseStateTest, StoredVersionOnePreferencesAreReadAndOthersFallBackToMigration)
{
    struct Case {
        const char* name;
        const char* stored;
        std::optional<PodBrowsePreferences> expected; // none: the migrated legacy filter "old"
    };
    PodBrowsePreferences full;
    full.filter = "web";
    full.sort = {"IP", true, Compatibility::genericOnly, "string"};
    full.metrics = true;
    full.wide = true;
    PodBrowsePreferences withoutSchema;
    withoutSchema.sort = {"Age", false, Compatibility::shared, std::nullopt};
    // Reading is all or nothing. A wrong version, a missing wide or an unknown compatibility
    // rejects the whole value, even though its other members are well formed. The schema type is
    // the exception: it may be absent and then loads as nullopt.
    const std::vector<Case> cases{
        {"complete", R"({"wide":true,"version":1,"filter":"web","metrics":true,
            "sort":{"column":"IP","reverse":true,"compatibility":"genericOnly","schemaType":"string"}})",
         full},
        {"no schema type", R"({"version":1,"filter":"","metrics":false,"wide":false,
            "sort":{"column":"Age","reverse":false,"compatibility":"shared"}})",
         withoutSchema},
        {"version 2", R"({"version":2,"filter":"","metrics":false,"wide":false,
            "sort":{"column":"Age","reverse":false,"compatibility":"shared"}})",
         std::nullopt},
        {"no wide", R"({"version":1,"filter":"","metrics":false,
            "sort":{"column":"Age","reverse":false,"compatibility":"shared"}})",
         std::nullopt},
        {"unknown compatibility", R"({"version":1,"filter":"","metrics":false,"wide":false,
            "sort":{"column":"Age","reverse":false,"compatibility":"both"}})",
         std::nullopt},
        {"not an object", R"("nonsense")", std::nullopt},
    };
    for (const Case& c : cases) {
        testing::TemporaryDefaults fresh;
        fresh.defaults->set(PodBrowseState::preferencesKey("prod"), boost::json::parse(c.stored));
        // The legacy filter serves as a marker. If the state ends up with "old", the stored
        // preferences were rejected and migration ran; when they are valid, the legacy value is
        // ignored although it is present.
        fresh.defaults->set(PodBrowseState::legacyViewStateKey("prod"), boost::json::parse(R"({"filter":"old"})"));
        PodBrowseState state("prod", *fresh.defaults);
        PodBrowsePreferences migrated;
        migrated.filter = "old";
        EXPECT_EQ(state.preferences(), c.expected.value_or(migrated)) << c.name;
        // Loading writes nothing.
        EXPECT_EQ(*fresh.defaults->value(PodBrowseState::preferencesKey("prod")), boost::json::parse(c.stored)) << c.name;
    }
}

TEST_F(PodBrowseStateTest, LegacyViewStateMigrates)
{
    struct Case {
        const char* name;
        std::optional<const char*> legacy;
        std::optional<bool> podMetrics;
        PodBrowsePreferences expected;
    };
    auto prefs = [](std::string filter, PodBrowseSort sort, bool metrics, bool wide) {
        PodBrowsePreferences p;
        p.filter = std::move(filter);
        p.sort = std::move(sort);
        p.metrics = metrics;
        p.wide = wide;
        return p;
    };
    // Unlike versioned preferences, legacy members are judged one by one: a number as sortColumn
    // and a string as wide are skipped, while the filter x beside them is kept. A direction
    // without a column has nothing to apply to and is dropped. The separate metrics key outranks
    // the metrics member, so false there beats true in the view state. Migrated columns receive a
    // compatibility by name, genericOnly for IP and shared for Restarts, and no schema type.
    const std::vector<Case> cases{
        {"nothing", std::nullopt, std::nullopt, {}},
        {"IP descending", R"({"sortColumn":"IP","sortReverse":true})", std::nullopt,
         prefs("", {"IP", true, Compatibility::genericOnly, std::nullopt}, false, false)},
        {"shared column", R"({"sortColumn":"Restarts","filter":"api","wide":true})", std::nullopt,
         prefs("api", {"Restarts", false, Compatibility::shared, std::nullopt}, false, true)},
        {"only a direction", R"({"sortReverse":true})", std::nullopt, {}},
        {"podMetrics false wins", R"({"metrics":true})", false, {}},
        {"podMetrics true alone", std::nullopt, true, prefs("", {}, true, false)},
        {"legacy metrics", R"({"metrics":true})", std::nullopt, prefs("", {}, true, false)},
        {"undecodable legacy", R"([1,2])", std::nullopt, {}},
        {"wrongly typed members", R"({"sortColumn":7,"wide":"yes","filter":"x"})", std::nullopt,
         prefs("x", {}, false, false)},
    };
    for (const Case& c : cases) {
        testing::TemporaryDefaults fresh;
        if (c.legacy)
            fresh.defaults->set(PodBrowseState::legacyViewStateKey("prod"), boost::json::parse(*c.legacy));
        if (c.podMetrics)
            fresh.defaults->set(PodBrowseState::legacyMetricsKey("prod"), *c.podMetrics);
        // Migration is checked directly and then through the constructor, which must reach the
        // same result when no preferences are stored.
        EXPECT_EQ(PodBrowseState::migrateLegacy("prod", *fresh.defaults), c.expected) << c.name;
        PodBrowseState state("prod", *fresh.defaults);
        EXPECT_EQ(state.preferences(), c.expected) << c.name;
        EXPECT_FALSE(fresh.defaults->contains(PodBrowseState::preferencesKey("prod"))) << c.name;
    }
}

TEST_F(PodBrowseStateTest, LegacyStateStoredAsJSONTextMigratesToo)
{
    // The value set here is a string that contains JSON, not a JSON object, so migration has to
    // parse it before it can read the members.
    defaults().set(PodBrowseState::legacyViewStateKey("prod"), R"({"filter":"db","sortColumn":"Node"})");
    PodBrowseState state("prod", defaults());
    EXPECT_EQ(state.filter(), "db");
    EXPECT_EQ(state.preferences().sort.column, "Node");
}

TEST_F(PodBrowseStateTest, ChangesNotifyAndPersistOnlyWhenTheyChangeSomething)
{
    PodBrowseState state("ctx/with:separators", defaults());
    int notifications = 0;
    state.preferencesChanged.connect([&] { ++notifications; });
    // The filter already has this value, so the call is no change: no signal, and no key created
    // in the defaults.
    state.setFilter("");
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(defaults().contains(PodBrowseState::preferencesKey("ctx/with:separators")));

    // Five calls change something and each counts once, even the two filter edits in a row. The
    // repeated setSort equals the current sort in all its members and adds nothing, which keeps
    // the count at 5.
    state.setFilter("w");
    state.setFilter("we");
    state.setWide(true);
    state.setMetrics(true);
    state.setSort({"Ready", true, Compatibility::typedOnly, std::nullopt});
    state.setSort({"Ready", true, Compatibility::typedOnly, std::nullopt});
    EXPECT_EQ(notifications, 5);
    // A second state on the same defaults shows that the changes were already saved while the
    // first one is still alive, and that the slash and colon in the context name do not break the
    // key.
    PodBrowseState reopened("ctx/with:separators", defaults());
    EXPECT_EQ(reopened.preferences(), state.preferences());
    EXPECT_EQ(reopened.filter(), "we");
    // The stored form leaves out an absent schema type.
    const boost::json::value* stored = defaults().value(PodBrowseState::preferencesKey("ctx/with:separators"));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->at("sort").as_object().contains("schemaType"));
}

TEST_F(PodBrowseStateTest, WithoutAContextNameChangesStayInMemory)
{
    PodBrowseState state("", defaults());
    // The setter still updates the object in memory; what is left out is the write to the
    // defaults.
    state.setFilter("api");
    EXPECT_EQ(state.filter(), "api");
    EXPECT_FALSE(defaults().contains(PodBrowseState::preferencesKey("")));
}

TEST_F(PodBrowseStateTest, SelectTakesOnlyNewPodsOfItsOwnContext)
{
    PodBrowseState state("prod", defaults());
    int notifications = 0;
    state.selectionChanged.connect([&] { ++notifications; });
    PodBrowseIdentity web{"prod", "u1", "shop", "web"};
    // The return value tells whether the selection changed. No pod, a pod from another context and
    // the pod already selected all give false. Passing nullopt after a selection does not clear
    // it, so web stays selected and the signal fires once.
    EXPECT_FALSE(state.select(std::nullopt));
    EXPECT_FALSE(state.select(PodBrowseIdentity{"staging", "u1", "shop", "web"}));
    EXPECT_FALSE(state.selection());
    EXPECT_TRUE(state.select(web));
    EXPECT_FALSE(state.select(web));
    EXPECT_FALSE(state.select(std::nullopt));
    EXPECT_EQ(state.selection(), web);
    EXPECT_EQ(notifications, 1);
}

TEST_F(PodBrowseStateTest, PodIdentityNeedsAUidANameAndANamespace)
{
    auto pod = [](std::optional<std::string> uid, std::optional<std::string> ns, std::optional<std::string> name) {
        kube::Pod pod;
        // The metadata must be created first, because its members are reached through it in the
        // next lines.
        pod.metadata = kube::ObjectMeta{};
        pod.metadata->uid = std::move(uid);
        pod.metadata->namespaceName = std::move(ns);
        pod.metadata->name = std::move(name);
        return pod;
    };
    // A pod without metadata has no identity. For the uid, empty counts as missing, but a name has
    // to be present and may be empty, as the last case shows.
    EXPECT_FALSE(PodBrowseIdentity::of(kube::Pod{}, "c"));
    EXPECT_FALSE(PodBrowseIdentity::of(pod("", "ns", "web"), "c"));
    EXPECT_FALSE(PodBrowseIdentity::of(pod(std::nullopt, "ns", "web"), "c"));
    EXPECT_FALSE(PodBrowseIdentity::of(pod("u", std::nullopt, "web"), "c"));
    EXPECT_FALSE(PodBrowseIdentity::of(pod("u", "ns", std::nullopt), "c"));
    EXPECT_EQ(PodBrowseIdentity::of(pod("u", "ns", ""), "c"), (PodBrowseIdentity{"c", "u", "ns", ""}));
}

} // namespace
} // namespace dorvane::tables
