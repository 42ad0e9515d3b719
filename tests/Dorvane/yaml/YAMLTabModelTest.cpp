#include "Dorvane/yaml/YAMLTabModel.h"
#include "tests/Dorvane/yaml/EditingTestKinds.h"

#include <gtest/gtest.h>

using dorvane::client::JSONValue;
using dorvane::editing::YAMLTabModel;
using dorvane::editing::testkinds::nodes;

namespace {

const dorvane::client::ResourceKind pods{"", "v1", "pods", "Pod", "pod", true, {"get", "update"}, {}, {}};

dorvane::watch::RowItem row(std::string name, std::optional<std::string> ns)
{
    dorvane::watch::RowItem item;
    item.id = "uid-1";
    item.name = std::move(name);
    item.namespaceName = std::move(ns);
    return item;
}

} // namespace

TEST(YAMLTabModel, TheObjectPathFollowsTheKindsScope)
{
    EXPECT_EQ(YAMLTabModel(nullptr, pods, row("web-0", "shop"), {}, {}, {}).objectPath(),
              "/api/v1/namespaces/shop/pods/web-0");
    EXPECT_EQ(YAMLTabModel(nullptr, nodes, row("node-1", "stray"), {}, {}, {}).objectPath(), "/api/v1/nodes/node-1");
}

TEST(YAMLTabModel, TextShownFollowsWhatWasLoaded)
{
    const JSONValue object = JSONValue::parse(R"({"kind":"Pod"})");
    struct Case {
        const char* name;
        std::optional<JSONValue> object;
        std::optional<std::string> raw;
        std::optional<std::string> error;
        std::string text;
    };
    const Case cases[] = {
        {"nothing", std::nullopt, std::nullopt, std::nullopt, "Loading\u2026"},
        {"objectWithoutBody", object, std::nullopt, std::nullopt, "Loading\u2026"},
        {"failure", std::nullopt, std::nullopt, std::string("HTTP 404: gone"), "HTTP 404: gone"},
        {"bodyOnly", std::nullopt, std::string("{\"k\":\"\xFF\"}"), std::nullopt, "{\"k\":\"\uFFFD\"}"},
        {"rendered", object, std::string("{\"kind\":\"Pod\"}"), std::nullopt, "kind: Pod\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(YAMLTabModel(nullptr, pods, row("a", "b"), c.object, c.raw, c.error).yamlText(), c.text) << c.name;
}

TEST(YAMLTabModel, EditingStatesWithoutAConnection)
{
    const JSONValue object = JSONValue::parse(R"({"kind":"Pod","metadata":{"managedFields":[{}],"name":"a"}})");
    YAMLTabModel model(nullptr, pods, row("a", "b"), object, std::string("{}"), std::nullopt);
    model.setShowManagedFields(true);
    EXPECT_NE(model.yamlText().find("managedFields"), std::string::npos);
    model.beginEditing();
    EXPECT_TRUE(model.editing());
    EXPECT_EQ(model.draft(), "kind: Pod\nmetadata:\n  name: a\n");
    EXPECT_FALSE(model.hasUnsavedDraft());
    model.setDraft("kind: Pod\n");
    EXPECT_TRUE(model.hasUnsavedDraft());
    model.cancelEditing();
    EXPECT_FALSE(model.editing());
    EXPECT_EQ(model.draft(), "");
    EXPECT_FALSE(model.hasUnsavedDraft());
}
