/*
 * Checks how the JSON documents of Kubernetes API discovery, in the aggregated and the legacy
 * form, become typed values. Text is parsed as JSON first and then handed to the type's fromJSON,
 * and both steps report trouble as a DecodingError. The tests therefore either decode a document
 * and look at its fields, or compare the error text, which names the place in the document.
 * Recorded fixtures stand for real answers, while short inline documents cover null, missing and
 * wrongly typed fields.
 */
#include "Dorvane/client/APIGroupDiscoveryList.h"
#include "Dorvane/client/APIGroupList.h"
#include "Dorvane/client/APIResourceList.h"
#include "Dorvane/client/DecodingError.h"
#include "Dorvane/client/JSONDecoding.h"
#include "tests/Platform/kube/models/FixtureBody.h"

#include <gtest/gtest.h>

using namespace dorvane::client;
using dorvane::kube::testing::fixtureText;

namespace {

template <typename T>
T decode(std::string_view text)
{
    return T::fromJSON(json::parseDocument(text));
}

// Returns the error text, or "decoded" when nothing was wrong, so one comparison covers both
// outcomes. Exceptions of other types pass through and fail the test.
template <typename T>
std::string failure(std::string_view text)
{
    try {
        decode<T>(text);
    } catch (const DecodingError& e) {
        return e.description();
    }
    return "decoded";
}
} // namespace

TEST(DiscoveryDocuments, DecodesTheRecordedAggregatedDocument)
{
    const auto list = decode<APIGroupDiscoveryList>(fixtureText("discovery/aggregated_v2.json"));
    EXPECT_EQ(list.kind, "APIGroupDiscoveryList");
    ASSERT_EQ(list.items.size(), 22u);
    // The result is dereferenced without a check against end(), so the fixture has to contain this
    // group. Metadata is optional and is tested before its name is read.
    const auto& apps = *std::find_if(list.items.begin(), list.items.end(),
                                     [](const auto& g) { return g.metadata && g.metadata->name == "apps"; });
    ASSERT_FALSE(apps.versions.empty());
    EXPECT_EQ(apps.versions[0].version, "v1");
    const auto& deployments = *std::find_if(apps.versions[0].resources.begin(), apps.versions[0].resources.end(),
                                            [](const auto& r) { return r.resource == "deployments"; });
    EXPECT_EQ(deployments.responseKind->kind, "Deployment");
    EXPECT_EQ(deployments.scope, "Namespaced");
    EXPECT_EQ(deployments.singularResource, "deployment");
    EXPECT_NE(std::find(deployments.verbs->begin(), deployments.verbs->end(), "watch"), deployments.verbs->end());
}

TEST(DiscoveryDocuments, DecodesTheRecordedLegacyDocuments)
{
    const auto groups = decode<APIGroupList>(fixtureText("discovery/apis.json"));
    EXPECT_EQ(groups.kind, "APIGroupList");
    ASSERT_FALSE(groups.groups.empty());
    EXPECT_TRUE(groups.groups[0].preferredVersion.has_value());

    const auto compact = decode<APIGroupList>(fixtureText("discovery/java-discovery-apis-with-apps-compact.json"));
    ASSERT_EQ(compact.groups.size(), 1u);
    EXPECT_EQ(compact.groups[0].name, "apps");

    const auto core = decode<APIResourceList>(fixtureText("discovery/api__v1.json"));
    EXPECT_EQ(core.groupVersion, "v1");
    const auto& pods = *std::find_if(core.resources.begin(), core.resources.end(),
                                     [](const auto& r) { return r.name == "pods"; });
    EXPECT_TRUE(pods.namespaced);
    EXPECT_EQ(pods.kind, "Pod");
    // Decoding keeps subresources such as "pods/log" in the list; they are dropped later, when the
    // list is converted to resource kinds.
    EXPECT_TRUE(std::any_of(core.resources.begin(), core.resources.end(),
                            [](const auto& r) { return r.name == "pods/log"; }));

    const auto apps = decode<APIResourceList>(fixtureText("discovery/apis__apps__v1.json"));
    EXPECT_EQ(apps.groupVersion, "apps/v1");
}

TEST(DiscoveryDocuments, ALegacyGroupListIsNotAnAggregatedDocument)
{
    // The refusal has to come from the shape of the document: the next test shows that an
    // unexpected "kind" alone does not stop the decoder.
    EXPECT_NE(failure<APIGroupDiscoveryList>(fixtureText("discovery/apis.json")), "decoded");
}

TEST(DiscoveryDocuments, OptionalFieldsAcceptNullAndMissing)
{
    const auto list = decode<APIGroupDiscoveryList>(R"({"kind":"Other","items":[{"versions":[{"version":"v1",
        "resources":[{"resource":"a","scope":null,"verbs":[]},{"resource":"b","verbs":null,"unknown":{"x":1}}]}]}]})");
    EXPECT_EQ(list.kind, "Other");
    EXPECT_FALSE(list.items[0].metadata.has_value());
    const auto& resources = list.items[0].versions[0].resources;
    EXPECT_FALSE(resources[0].scope.has_value());
    // An empty list and null stay distinct: "verbs":[] gives a present, empty vector, while
    // "verbs":null gives no value. The unknown key in the second resource is ignored.
    EXPECT_EQ(resources[0].verbs, std::vector<std::string>{});
    EXPECT_FALSE(resources[1].verbs.has_value());
}

TEST(DiscoveryDocuments, WrongShapesFailTheWholeDocumentWithTheirPlace)
{
    // A missing key is reported at the object that lacks it, here resources[0]. A value of the
    // wrong type is reported at the value itself, resources[0].namespaced, and the string "true"
    // is not converted to a boolean.
    EXPECT_EQ(failure<APIResourceList>(R"({"groupVersion":"v1","resources":[{"name":"pods","kind":"Pod"}]})"),
              "No value associated with key \"namespaced\" (at resources[0])");
    EXPECT_EQ(failure<APIResourceList>(
                  R"({"groupVersion":"v1","resources":[{"name":"pods","kind":"Pod","namespaced":"true"}]})"),
              "Expected a boolean but found a string (at resources[0].namespaced)");
    // A resource may leave out responseKind, as the test above does, but one that is present must
    // be complete. The path follows every level of nesting down to it.
    EXPECT_EQ(failure<APIGroupDiscoveryList>(
                  R"({"items":[{"versions":[{"version":"v1","resources":[{"resource":"a","responseKind":{"kind":"A"}}]}]}]})"),
              "No value associated with key \"group\" (at items[0].versions[0].resources[0].responseKind)");
    // A truncated body is refused as JSON, not read as far as it goes.
    EXPECT_EQ(failure<APIGroupList>("{\"groups\": [1, "), "The given data was not valid JSON: incomplete JSON");
    // Input that can never become JSON is told apart from input that merely ends too early, as in
    // the case before.
    EXPECT_EQ(failure<APIGroupList>("<html>"), "The given data was not valid JSON: syntax error");
}
