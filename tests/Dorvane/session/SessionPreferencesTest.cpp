/*
 * Checks how a session's choices are kept per context in a defaults file, and the rules that turn
 * stored choices back into something usable. The file-backed tests build a UserDefaults on the
 * fixture's path and put a SessionPreferences on top, so a value can go in through one and be read
 * through the other. The remaining tests call static functions on plain lists and catalogs and
 * need no file. In both groups, a stored value that no longer fits leads to a fallback or an empty
 * result, not an error.
 */
#include "Dorvane/session/SessionPreferences.h"

#include "Platform/defaults/UserDefaults.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <random>

namespace fs = std::filesystem;
using dorvane::SafetyLevel;
using dorvane::SessionPreferences;
using dorvane::UserDefaults;
using dorvane::client::ResourceKind;
using Restore = SessionPreferences::NamespaceRestore;

namespace {

class SessionPreferencesTest : public testing::Test {
protected:
    SessionPreferencesTest()
    {
        // The random suffix keeps test processes running at the same time from sharing one
        // defaults file.
        std::random_device random;
        dir_ = fs::temp_directory_path() / ("dorvane-prefs-" + std::to_string(random()));
        fs::create_directories(dir_);
    }
    // Runs after the test body's locals are destroyed, so no UserDefaults object from the test
    // still exists when its directory goes.
    ~SessionPreferencesTest() override { fs::remove_all(dir_); }

    fs::path file() const { return dir_ / "defaults.json"; }

    fs::path dir_;
};

// The expected ids below are the resource followed by the group, as in deployments.apps, or the
// bare resource for core kinds, as in pods. The version does not appear in them.
ResourceKind versionedKind(std::string group, std::string resource)
{
    ResourceKind k;
    k.group = std::move(group);
    k.version = "v1";
    k.resource = std::move(resource);
    return k;
}

} // namespace

TEST_F(SessionPreferencesTest, StoresEachChoiceUnderItsExactKeyAndReadsItBackAfterARestart)
{
    // The colons and the slash matter: the name is appended to the key prefixes as it is, so
    // escaping or splitting it would fail the key checks below.
    const std::string context = "arn:aws:eks:eu-west-1:1234:cluster/prod";
    {
        UserDefaults defaults(file());
        SessionPreferences preferences(defaults);
        preferences.storeSelectedContext(context);
        preferences.storeFavorites(context, {"deployments.apps", "pods"});
        preferences.storeSafetyLevel(context, SafetyLevel::relaxed);
        preferences.storeSelectedNamespace(context, "*");
        preferences.storeSelectedKind(context, "deployments.apps");
    }
    // The first UserDefaults is gone by now, so this second one on the same path stands in for a
    // restarted application.
    UserDefaults defaults(file());
    // The keys are spelled out and read without SessionPreferences. A renamed key would still
    // round-trip through its own store and read calls, yet lose what users already have on disk.
    EXPECT_EQ(defaults.textValue("dorvane.selectedContext"), context);
    EXPECT_EQ(defaults.textValue("dorvane.safetyLevel." + context), "relaxed");
    EXPECT_EQ(defaults.textValue("dorvane.selectedNamespace." + context), "*");
    EXPECT_EQ(defaults.textValue("dorvane.selectedKind." + context), "deployments.apps");
    EXPECT_EQ(defaults.jsonValue("dorvane.favorites." + context), boost::json::parse(R"(["deployments.apps","pods"])"));

    SessionPreferences preferences(defaults);
    EXPECT_EQ(preferences.selectedContext(), context);
    EXPECT_EQ(preferences.favorites(context), (std::vector<std::string>{"deployments.apps", "pods"}));
    EXPECT_EQ(preferences.safetyLevel(context), SafetyLevel::relaxed);
    EXPECT_EQ(preferences.selectedNamespace(context), "*");
    EXPECT_EQ(preferences.selectedKind(context), "deployments.apps");
    EXPECT_EQ(preferences.favorites("another"), std::vector<std::string>{});
    EXPECT_EQ(preferences.selectedKind("another"), std::nullopt);
}

TEST_F(SessionPreferencesTest, IllTypedValuesReadAsTheirDefaults)
{
    UserDefaults defaults(file());
    defaults.set("dorvane.selectedContext", 7);
    // One element of the wrong type discards the whole list: the valid "pods" is not salvaged, and
    // favorites("c") is empty.
    defaults.set("dorvane.favorites.c", boost::json::parse(R"(["pods", 3])"));
    defaults.set("dorvane.selectedKind.c", boost::json::parse(R"(["pods"])"));
    SessionPreferences preferences(defaults);
    EXPECT_EQ(preferences.selectedContext(), std::nullopt);
    EXPECT_TRUE(preferences.favorites("c").empty());
    EXPECT_EQ(preferences.selectedKind("c"), std::nullopt);
}

TEST_F(SessionPreferencesTest, AContextsLevelIsItsExactStoredTextElseTheStoredDefault)
{
    struct Case {
        std::optional<std::string> stored;
        std::optional<std::string> defaultLevel;
        SafetyLevel expected;
    };
    // A text counts only if it matches exactly; otherwise the next source is asked, ending at
    // guarded. With "Relaxed" stored and "relaxed" as the default, the stored text fails on its
    // capital and the default gives relaxed. With no default, the same text ends at guarded.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, SafetyLevel::guarded},
        {std::nullopt, "relaxed", SafetyLevel::relaxed},
        {"guarded", "relaxed", SafetyLevel::guarded},
        {"Relaxed", std::nullopt, SafetyLevel::guarded},
        {"Relaxed", "relaxed", SafetyLevel::relaxed},
        {"relaxed", "guarded", SafetyLevel::relaxed},
        {std::nullopt, "RELAXED", SafetyLevel::guarded},
    };
    for (const auto& c : cases) {
        // Every case reuses one path, so without this a level written by an earlier case would
        // show up in a later one that stores nothing. Removing a file that does not exist yet is
        // not an error.
        fs::remove(file());
        UserDefaults defaults(file());
        if (c.stored)
            defaults.set("dorvane.safetyLevel.ctx", boost::json::string(*c.stored));
        if (c.defaultLevel)
            defaults.set("dorvane.defaultSafetyLevel", boost::json::string(*c.defaultLevel));
        EXPECT_EQ(SessionPreferences(defaults).safetyLevel("ctx"), c.expected)
            << c.stored.value_or("-") << " / " << c.defaultLevel.value_or("-");
    }
}

TEST(SessionPreferencesRules, TogglingAppendsRemovesAndMovesToTheEnd)
{
    using Ids = std::vector<std::string>;
    EXPECT_EQ(SessionPreferences::toggledFavorite({"a"}, "b"), (Ids{"a", "b"}));
    // Only the first match is removed, so a duplicate survives one toggle: a, b, a becomes b, a.
    EXPECT_EQ(SessionPreferences::toggledFavorite({"a", "b", "a"}, "a"), (Ids{"b", "a"}));
    // Toggling twice does not restore the position: a, b, c loses a, then gets it back at the end.
    EXPECT_EQ(SessionPreferences::toggledFavorite(SessionPreferences::toggledFavorite({"a", "b", "c"}, "a"), "a"),
              (Ids{"b", "c", "a"}));
}

TEST(SessionPreferencesRules, MovesFavouritesLikeAListReorder)
{
    using Ids = std::vector<std::string>;
    const Ids abc{"a", "b", "c"};
    // The target is a gap in the list as it was before the move, not an index in the result.
    // Moving index 0 to gap 2 puts a just before c, giving b, a, c, and gap 3, the list's size,
    // means the end.
    EXPECT_EQ(SessionPreferences::movedFavorites(abc, {0}, 2), (Ids{"b", "a", "c"}));
    // Several items land together in their original order: a and c both go before b.
    EXPECT_EQ(SessionPreferences::movedFavorites(abc, {0, 2}, 1), (Ids{"a", "c", "b"}));
    EXPECT_EQ(SessionPreferences::movedFavorites(abc, {0}, 3), (Ids{"b", "c", "a"}));
    EXPECT_EQ(SessionPreferences::movedFavorites(abc, {2}, 0), (Ids{"c", "a", "b"}));
}

TEST(SessionPreferencesRules, FavouriteKindsSkipUnservedIdsAndRepeatDuplicates)
{
    const std::vector<ResourceKind> catalog{versionedKind("", "pods"), versionedKind("apps", "deployments")};
    // The result follows the order of the favourites, not of the catalog: deployments comes first
    // here although the catalog lists pods first. The unserved widget id leaves no gap, so four
    // ids give three kinds.
    const auto kinds =
        SessionPreferences::favoriteKinds({"widgets.example.com", "deployments.apps", "pods", "pods"}, catalog);
    ASSERT_EQ(kinds.size(), 3u);
    EXPECT_EQ(kinds[0].id(), "deployments.apps");
    EXPECT_EQ(kinds[1].id(), "pods");
    EXPECT_EQ(kinds[2].id(), "pods");
}

TEST(SessionPreferencesRules, RestoresTheNamespaceScope)
{
    using Scope = Restore::Scope;
    // "default" is not first, so the case that expects it proves a choice by name and not by
    // position.
    const std::vector<std::string> names{"kube-system", "default", "team"};
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        std::optional<std::string> contextNamespace;
        std::vector<std::string> names;
        bool allowed;
        Restore expected;
    };
    // The order of preference is the stored star if listing was allowed, the stored name, the
    // context's namespace, "default", then the first name. A name counts only if it is in the
    // list: "gone" and "gone-too" are both missing from x, y, so x is chosen. With an empty list
    // even a matching stored and context name gives notChosen.
    const std::vector<Case> cases{
        {"all namespaces when listing was allowed", "*", "team", names, true, {Scope::all, "", false}},
        {"a stored star without the list falls through", "*", "team", names, false, {Scope::named, "team", true}},
        {"the stored name when listed", "kube-system", "team", names, true, {Scope::named, "kube-system", true}},
        {"then the context's own", "gone", "team", names, true, {Scope::named, "team", true}},
        {"then default", std::nullopt, std::nullopt, names, true, {Scope::named, "default", true}},
        {"else the first name", "gone", "gone-too", {"x", "y"}, true, {Scope::named, "x", true}},
        {"nothing without names", "team", "team", {}, true, {Scope::notChosen, "", false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionPreferences::restoreNamespace(c.stored, c.contextNamespace, c.names, c.allowed), c.expected)
            << c.name;
}

TEST(SessionPreferencesRules, RestoresTheStoredKindElseCorePods)
{
    // The metrics entry shares the resource name pods and comes first. A fallback that compared
    // only resource names would pick it, and its id would not be plain "pods".
    const std::vector<ResourceKind> catalog{versionedKind("apps", "deployments"), versionedKind("metrics", "pods"), versionedKind("", "pods")};
    EXPECT_EQ(SessionPreferences::restoreKind("deployments.apps", catalog)->id(), "deployments.apps");
    EXPECT_EQ(SessionPreferences::restoreKind("widgets.example.com", catalog)->id(), "pods");
    EXPECT_EQ(SessionPreferences::restoreKind(std::nullopt, catalog)->id(), "pods");
    // Without core pods in the catalog nothing is chosen; the first served kind is not used as a
    // last resort.
    EXPECT_EQ(SessionPreferences::restoreKind("pods", {versionedKind("apps", "deployments")}), std::nullopt);
}
