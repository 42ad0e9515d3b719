#include "Dorvane/yaml/SecretMasking.h"

#include "Dorvane/yaml/YAMLRendering.h"

#include <gtest/gtest.h>

using dorvane::client::JSONValue;
using namespace dorvane::editing;

namespace {

const char* secretJSON = R"({"apiVersion":"v1","kind":"Secret","metadata":{"name":"db"},)"
                         R"("data":{"password":"c2VjcmV0","user":"YWRtaW4="},"type":"Opaque"})";

} // namespace

TEST(SecretMasking, MasksEveryValueOfDataAndStringData)
{
    const JSONValue object = JSONValue::parse(R"({"data":{"a":"eA=="},"stringData":{"b":"plain"},"type":"x"})");
    const std::string yaml = yamlText(SecretMasking::masked(object)).value();
    EXPECT_EQ(yaml, "data:\n  a: <hidden>\nstringData:\n  b: <hidden>\ntype: x\n");
}

TEST(SecretMasking, PutsTheStoredValuesBackInPlaceOfMasks)
{
    const JSONValue object = JSONValue::parse(secretJSON);
    std::string draft = yamlText(SecretMasking::masked(object)).value();
    // The user edits a label and one value, and leaves the other masked.
    draft.replace(draft.find("name: db"), 8, "name: db\n  labels:\n    tier: back");
    draft.replace(draft.find("user: <hidden>"), 14, "user: cm9vdA==");
    const std::string body = SecretMasking::restored(draft, SecretMasking::valuesOf(object));
    EXPECT_EQ(body.find("<hidden>"), std::string::npos) << body;
    EXPECT_NE(body.find("password: c2VjcmV0"), std::string::npos) << body;
    EXPECT_NE(body.find("user: cm9vdA=="), std::string::npos) << body;
    EXPECT_NE(body.find("tier: back"), std::string::npos) << body;
}

TEST(SecretMasking, LeavesADraftWithoutMasksAsWritten)
{
    const std::string draft = "# kept\ndata:\n  password: bmV3\n";
    EXPECT_EQ(SecretMasking::restored(draft, {}), draft);
}

TEST(SecretMasking, RefusesAMaskWithoutAStoredValue)
{
    const JSONValue object = JSONValue::parse(secretJSON);
    const std::string draft = "data:\n  token: <hidden>\n";
    EXPECT_THROW(SecretMasking::restored(draft, SecretMasking::valuesOf(object)), SecretMasking::UnknownMaskedKey);
}

TEST(SecretMasking, OnlyCoreSecretsAreMasked)
{
    dorvane::client::ResourceKind kind{"", "v1", "secrets", "Secret", "secret", true, {}, {}, {}};
    EXPECT_TRUE(SecretMasking::masks(kind));
    kind.group = "example.com";
    EXPECT_FALSE(SecretMasking::masks(kind));
    kind = {"", "v1", "configmaps", "ConfigMap", "configmap", true, {}, {}, {}};
    EXPECT_FALSE(SecretMasking::masks(kind));
}
