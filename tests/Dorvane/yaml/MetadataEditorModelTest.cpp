#include "Dorvane/yaml/MetadataEditorModel.h"

#include "Dorvane/session/AccessReviewCache.h"
#include "tests/Dorvane/yaml/EditingTestKinds.h"

#include <gtest/gtest.h>

using dorvane::editing::MetadataEditorModel;
using Entry = MetadataEditorModel::Entry;
using Changes = MetadataEditorModel::Changes;

namespace {

const dorvane::client::ResourceKind deployments{"apps", "v1", "deployments", "Deployment", "deployment", true,
                                                {"get", "update", "patch"}, {}, {}};

Entry existing(std::string key, std::string value, bool removed = false)
{
    return Entry{0, std::move(key), std::move(value), true, removed};
}

Entry added(std::string key, std::string value) { return Entry{0, std::move(key), std::move(value), false, false}; }

MetadataEditorModel::Clock fixedClock()
{
    return [] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'900)); };
}

} // namespace

TEST(MetadataEditorModel, ChangesAgainstTheOriginals)
{
    const MetadataEditorModel::Map original{{"app", "web"}, {"tier", "front"}};
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        Changes changes;
    };
    const Case cases[] = {
        {"untouched", {existing("app", "web"), existing("tier", "front")}, {}},
        {"removed", {existing("app", "web"), existing("tier", "front", true)}, {{"tier", std::nullopt}}},
        {"editedBack", {existing("app", "web"), existing("tier", "front")}, {}},
        {"changed", {existing("app", "api"), existing("tier", "front")}, {{"app", "api"}}},
        {"emptyKeyIgnored", {existing("app", "web"), existing("tier", "front"), added("", "x")}, {}},
        {"newKey", {existing("app", "web"), existing("tier", "front"), added("zone", "a")}, {{"zone", "a"}}},
        {"sameKeyLastWins",
         {existing("app", "web"), existing("tier", "front"), added("tier", "back"), added("tier", "mid")},
         {{"tier", "mid"}}},
        {"removalTurnedIntoSet", {existing("app", "web"), existing("tier", "front", true), added("tier", "back")},
         {{"tier", "back"}}},
        {"removalUndoneBySameValue", {existing("app", "web"), existing("tier", "front", true), added("tier", "front")},
         {}},
        {"keysNotTrimmed", {existing("app", "web"), existing("tier", "front"), added(" app", "web")},
         {{" app", "web"}}},
        {"rowGone", {existing("app", "web")}, {{"tier", std::nullopt}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MetadataEditorModel::changes(c.entries, original), c.changes) << c.name;
}

TEST(MetadataEditorModel, EntriesAreSortedExistingRows)
{
    const auto entries = MetadataEditorModel::entries({{"b", "2"}, {"B", "1"}, {"a", "3"}});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].key, "B");
    EXPECT_EQ(entries[1].key, "a");
    EXPECT_EQ(entries[2].key, "b");
    EXPECT_TRUE(entries[0].existing);
    EXPECT_FALSE(entries[0].removed);
    EXPECT_NE(entries[0].id, entries[1].id);
}

TEST(MetadataEditorModel, CommandsAreQuotedForTheShell)
{
    MetadataEditorModel model(nullptr, deployments, "shop", "web", {{"tier", "front"}}, {{"team", "b"}},
                              fixedClock());
    EXPECT_FALSE(model.hasChanges());
    model.toggleRemoved(model.labels()[0].id);
    model.setValue(model.annotations()[0].id, "a");
    EXPECT_EQ(model.patchCommandText(), "kubectl patch deployment/web -n shop --type merge -p "
                                        "'{\"metadata\":{\"annotations\":{\"team\":\"a\"},\"labels\":{\"tier\":null}}}'");
    // A quote in a value cannot end the quoting of the JSON.
    model.setValue(model.annotations()[0].id, "x'; rm -rf ~; echo '");
    EXPECT_EQ(model.patchCommandText(),
              "kubectl patch deployment/web -n shop --type merge -p "
              "'{\"metadata\":{\"annotations\":{\"team\":\"x'\\''; rm -rf ~; echo '\\''\"},\"labels\":{\"tier\":null}}}'");
    EXPECT_EQ(model.nudgeCommandText(),
              "kubectl annotate deployment/web -n shop cleanup.dorvane.dev/poke=nudge-1700000000 --overwrite");
    model.setPokeKey("my key");
    EXPECT_EQ(model.nudgeCommandText(),
              "kubectl annotate deployment/web -n shop 'my key=nudge-1700000000' --overwrite");
}

TEST(MetadataEditorModel, ClusterScopedObjectsHaveNoNamespaceAnywhere)
{
    MetadataEditorModel model(nullptr, dorvane::editing::testkinds::nodes, std::nullopt, "node-1", {}, {}, fixedClock());
    model.setKey(model.addEntry(MetadataEditorModel::List::labels), "zone");
    EXPECT_EQ(model.patchCommandText(),
              "kubectl patch node/node-1 --type merge -p '{\"metadata\":{\"labels\":{\"zone\":\"\"}}}'");
    EXPECT_EQ(model.nudgeCommandText().find(" -n "), std::string::npos);
    EXPECT_EQ(MetadataEditorModel::objectPath(dorvane::editing::testkinds::nodes, std::nullopt, "node-1"), "/api/v1/nodes/node-1");
    EXPECT_EQ(MetadataEditorModel::objectPath(deployments, "shop", "web"), "/apis/apps/v1/namespaces/shop/deployments/web");
    dorvane::AccessReviewCache access;
    EXPECT_EQ(MetadataEditorModel::permission(access, dorvane::editing::testkinds::nodes, std::nullopt), std::nullopt);
}

TEST(MetadataEditorModel, RowsEditDiscardAndEnableSave)
{
    MetadataEditorModel model(nullptr, deployments, "shop", "web", {{"tier", "front"}}, {}, fixedClock());
    int changes = 0;
    model.changed.connect([&] { ++changes; });
    const auto id = model.addEntry(MetadataEditorModel::List::annotations);
    model.setValue(id, "only a value");
    EXPECT_FALSE(model.canSave()); // a row without a key is no change
    model.setKey(id, "note");
    EXPECT_TRUE(model.canSave());
    const auto other = model.addEntry(MetadataEditorModel::List::annotations);
    model.discard(id);
    ASSERT_EQ(model.annotations().size(), 1u);
    EXPECT_EQ(model.annotations()[0].id, other);
    EXPECT_FALSE(model.canSave());
    // An existing key cannot be retyped; a removed row's value cannot be edited.
    model.setKey(model.labels()[0].id, "renamed");
    EXPECT_EQ(model.labels()[0].key, "tier");
    model.toggleRemoved(model.labels()[0].id);
    model.setValue(model.labels()[0].id, "x");
    EXPECT_EQ(model.labels()[0].value, "front");
    model.toggleRemoved(model.labels()[0].id); // Keep again
    EXPECT_FALSE(model.hasChanges());
    EXPECT_GT(changes, 0);
    model.setPokeKey("");
    EXPECT_FALSE(model.canNudge());
}

TEST(MetadataEditorModel, ButtonHelpNamesTheDenial)
{
    EXPECT_EQ(MetadataEditorModel::buttonHelpText(false, deployments, "shop"), "Your role can't patch deployments in shop");
    EXPECT_EQ(MetadataEditorModel::buttonHelpText(std::nullopt, deployments, "shop"), "Edit labels and annotations");
    EXPECT_EQ(MetadataEditorModel::buttonHelpText(true, deployments, "shop"), "Edit labels and annotations");
}
