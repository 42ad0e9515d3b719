#include "Platform/kube/models/ObjectMeta.h"

#include "Platform/kube/models/JsonFields.h"
#include "tests/Platform/kube/models/FixtureBody.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

namespace dorvane::kube {
namespace {

struct Object {
    ObjectMeta metadata;
    static Object fromJSON(const boost::json::value& value, const std::string& path)
    {
        return {json::Fields(value, path).object<ObjectMeta>("metadata").value_or(ObjectMeta{})};
    }
};

std::string failure(const std::string& text)
{
    try {
        json::decodeDocument<Object>(text);
    } catch (const DecodingError& error) {
        return error.description();
    }
    return "no error";
}

TEST(ObjectMetaTest, DecodesARecordedObject)
{
    const auto object = json::decodeDocument<Object>(testing::fixtureBody("http/golden-get-response.http"));
    EXPECT_EQ(object.metadata.name, "foobar");
    EXPECT_EQ(object.metadata.namespaceName, "default");
    EXPECT_EQ(object.metadata.uid, "a6bb38b5-67ca-4d0d-bd87-da746a94c8a5");
    EXPECT_EQ(object.metadata.resourceVersion, "207");
    EXPECT_EQ(object.metadata.creationTimestamp, parseIso8601("2024-09-20T17:16:28Z"));
    EXPECT_TRUE(object.metadata.labels.empty());
}

TEST(ObjectMetaTest, DecodesEveryFieldItKeeps)
{
    const auto meta = ObjectMeta::fromJSON(boost::json::parse(R"({
        "name": "web-1", "generateName": "web-", "namespace": "shop", "uid": "u-1", "resourceVersion": "42",
        "generation": 9007199254740993, "creationTimestamp": "2024-01-02T03:04:05Z",
        "deletionTimestamp": "2024-01-02T03:04:06.123456789Z", "deletionGracePeriodSeconds": 30,
        "labels": {"app": "web"}, "annotations": {"note": "x"}, "finalizers": ["kubernetes.io/pvc-protection"],
        "ownerReferences": [{"apiVersion": "apps/v1", "kind": "ReplicaSet", "name": "web-5d", "uid": "o-1",
                             "controller": true, "blockOwnerDeletion": true}],
        "managedFields": [{"manager": "kubectl"}]
    })"));
    EXPECT_EQ(meta.generation, 9007199254740993); // exact beyond a double's integers
    EXPECT_EQ(meta.deletionTimestamp, parseIso8601("2024-01-02T03:04:06.123456789Z"));
    EXPECT_EQ(meta.deletionGracePeriodSeconds, 30);
    EXPECT_EQ(meta.labels.at("app"), "web");
    EXPECT_EQ(meta.annotations.at("note"), "x");
    EXPECT_EQ(meta.finalizers, std::vector<std::string>{"kubernetes.io/pvc-protection"});
    ASSERT_EQ(meta.ownerReferences.size(), 1u);
    EXPECT_EQ(meta.ownerReferences[0], (OwnerReference{"apps/v1", "ReplicaSet", "web-5d", "o-1", true, true}));
}

TEST(ObjectMetaTest, NullFieldsAreAbsent)
{
    const auto meta = ObjectMeta::fromJSON(boost::json::parse(R"({"name": null, "labels": null,
        "deletionTimestamp": null, "ownerReferences": null})"));
    EXPECT_EQ(meta, ObjectMeta{});
}

TEST(ObjectMetaTest, BadInputNamesTheValueAndWhatWasExpected)
{
    const std::pair<const char*, const char*> cases[] = {
        {R"({"metadata": {"creationTimestamp": "2024-01-02 03:04:05"}})",
         "Expected ISO8601 date, got 2024-01-02 03:04:05 (at metadata.creationTimestamp)"},
        {R"({"metadata": {"name": 7}})", "Expected a string but found a number (at metadata.name)"},
        {R"({"metadata": {"labels": {"app": 1}}})", "Expected a string but found a number (at metadata.labels.app)"},
        {R"({"metadata": {"generation": 1.5}})", "Number does not fit a 64-bit integer (at metadata.generation)"},
        {R"({"metadata": {"generation": 18446744073709551615}})",
         "Number does not fit a 64-bit integer (at metadata.generation)"},
        {R"({"metadata": {"generation": 1e19}})", "Number does not fit a 64-bit integer (at metadata.generation)"},
        {R"({"metadata": {"generation": -1e19}})", "Number does not fit a 64-bit integer (at metadata.generation)"},
        {R"({"metadata": {"generation": "3"}})", "Expected an integer but found a string (at metadata.generation)"},
        {R"({"metadata": {"creationTimestamp": 5}})",
         "Expected a string but found a number (at metadata.creationTimestamp)"},
        {R"({"metadata": {"ownerReferences": [{"apiVersion": "v1", "kind": "Node", "name": "n"}]}})",
         "No value associated with key \"uid\" (at metadata.ownerReferences[0])"},
        {R"({"metadata": {"finalizers": ["a", false]}})", "Expected a string but found a boolean (at metadata.finalizers[1])"},
        {R"({"metadata": []})", "Expected an object but found an array (at metadata)"},
        {R"([1])", "Expected an object but found an array"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(failure(text), expected) << text;
}

TEST(ObjectMetaTest, ABodyThatIsNotJsonIsDataCorrupted)
{
    for (const char* text : {"", "{\"metadata\":", "<html>"}) {
        try {
            json::decodeDocument<Object>(text);
            ADD_FAILURE() << text;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
            EXPECT_EQ(error.description().rfind("The given data was not valid JSON: ", 0), 0u);
        }
    }
}

} // namespace
} // namespace dorvane::kube
