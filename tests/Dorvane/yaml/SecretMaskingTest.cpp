#include "Dorvane/yaml/SecretMasking.h"

#include "Dorvane/yaml/YAMLRendering.h"
#include "Platform/yaml/JsonBridge.h"
#include "Platform/yaml/Reader.h"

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

namespace {

// A Secret applied with kubectl: its last-applied annotation holds the same values as JSON text.
const std::string secretLastAppliedText =
    R"({"apiVersion":"v1","data":{"password":"c2VjcmV0"},"kind":"Secret","metadata":{"annotations":{},"name":"db"},)"
    R"("stringData":{"note":"plain-value"},"type":"Opaque"})"
    "\n";

JSONValue kubectlAppliedSecret()
{
    JSONValue::Object annotations{{"kubectl.kubernetes.io/last-applied-configuration", JSONValue(secretLastAppliedText)},
                                  {"example.com/backup", JSONValue(R"({"kind":"Secret","data":{"old":"b2xk"}})")},
                                  {"team", JSONValue(R"({"kind":"Team","data":{"lead":"ann"}})")}};
    JSONValue::Object metadata{{"name", JSONValue("db")}, {"annotations", JSONValue(std::move(annotations))}};
    return JSONValue(JSONValue::Object{{"apiVersion", JSONValue("v1")},
                                       {"kind", JSONValue("Secret")},
                                       {"metadata", JSONValue(std::move(metadata))},
                                       {"data", JSONValue(JSONValue::Object{{"password", JSONValue("c2VjcmV0")}})}});
}

std::string annotationIn(const std::string& yaml, const std::string& key)
{
    const JSONValue object = JSONValue::fromJSON(dorvane::yaml::toJson(*dorvane::yaml::readDocument(yaml)));
    const JSONValue* value = object.path({"metadata", "annotations"})->member(key);
    return value && value->string() ? *value->string() : "<missing>";
}

} // namespace

TEST(SecretMasking, MasksTheValuesOfEveryAnnotationThatEmbedsTheManifest)
{
    const std::string yaml = yamlText(SecretMasking::masked(kubectlAppliedSecret())).value();
    for (const char* value : {"c2VjcmV0", "plain-value", "b2xk"})
        EXPECT_EQ(yaml.find(value), std::string::npos) << value << " in\n" << yaml;
    EXPECT_EQ(annotationIn(yaml, "kubectl.kubernetes.io/last-applied-configuration"),
              R"({"apiVersion":"v1","data":{"password":"<hidden>"},"kind":"Secret","metadata":{"annotations":{},)"
              R"("name":"db"},"stringData":{"note":"<hidden>"},"type":"Opaque"})");
    EXPECT_EQ(annotationIn(yaml, "team"), R"({"kind":"Team","data":{"lead":"ann"}})") << "not a Secret's manifest";
    EXPECT_TRUE(SecretMasking::embedsSecretManifest(secretLastAppliedText));
    EXPECT_FALSE(SecretMasking::embedsSecretManifest("Secret"));
}

TEST(SecretMasking, PutsEachAnnotationBackAsLoadedOrWithItsEditedValues)
{
    const JSONValue object = kubectlAppliedSecret();
    const SecretMasking::Values values = SecretMasking::valuesOf(object);
    std::string draft = yamlText(SecretMasking::masked(object)).value();
    // The backup annotation edited while masked: a value changed, another left masked.
    const std::string maskedBackup = R"({"data":{"old":"<hidden>"},"kind":"Secret"})";
    ASSERT_NE(draft.find(maskedBackup), std::string::npos) << draft;
    draft.replace(draft.find(maskedBackup), maskedBackup.size(),
                  R"({"data":{"old":"<hidden>","new":"bmV3"},"kind":"Secret"})");
    const std::string body = SecretMasking::restored(draft, values);
    EXPECT_EQ(body.find("<hidden>"), std::string::npos) << body;
    EXPECT_EQ(annotationIn(body, "kubectl.kubernetes.io/last-applied-configuration"), secretLastAppliedText);
    EXPECT_EQ(annotationIn(body, "example.com/backup"), R"({"data":{"new":"bmV3","old":"b2xk"},"kind":"Secret"})");
    EXPECT_EQ(annotationIn(body, "team"), R"({"kind":"Team","data":{"lead":"ann"}})");

    // A mask in an embedded manifest that was never loaded stands for nothing.
    std::string stray = draft;
    ASSERT_NE(stray.find("  annotations:\n"), std::string::npos);
    stray.insert(stray.find("  annotations:\n") + 15, "    example.com/new: '{\"kind\":\"Secret\",\"data\":{\"k\":\"<hidden>\"}}'\n");
    EXPECT_THROW(SecretMasking::restored(stray, values), SecretMasking::UnknownMaskedKey);
}
