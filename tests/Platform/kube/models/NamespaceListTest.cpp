#include "Platform/kube/models/NamespaceList.h"

#include "Platform/kube/models/JsonFields.h"

#include <gtest/gtest.h>

namespace dorvane::kube {
namespace {

TEST(NamespaceListTest, DecodesItemsPhaseAndContinuation)
{
    const auto list = json::decodeDocument<NamespaceList>(R"({
        "kind": "NamespaceList", "apiVersion": "v1",
        "metadata": {"resourceVersion": "881", "continue": "abc", "remainingItemCount": 3},
        "items": [
          {"metadata": {"name": "default", "creationTimestamp": "2024-09-20T17:16:28Z"},
           "spec": {"finalizers": ["kubernetes"]}, "status": {"phase": "Active"}},
          {"metadata": {"name": "old", "deletionTimestamp": "2024-09-21T00:00:00+02:00"},
           "status": {"phase": "Terminating"}},
          {}
        ]})");
    EXPECT_EQ(list.metadata, (ListMeta{"881", "abc", 3}));
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_EQ(list.items[0].metadata->name, "default");
    EXPECT_EQ(list.items[0].finalizers, std::vector<std::string>{"kubernetes"});
    EXPECT_EQ(list.items[0].phase, "Active");
    EXPECT_EQ(list.items[1].metadata->deletionTimestamp, parseIso8601("2024-09-20T22:00:00Z"));
    EXPECT_FALSE(list.items[2].metadata.has_value());
}

TEST(NamespaceListTest, AListWithoutItemsIsMalformedAndANullOneIsEmpty)
{
    EXPECT_TRUE(json::decodeDocument<NamespaceList>(R"({"items": null})").items.empty());
    try {
        json::decodeDocument<NamespaceList>(R"({"kind": "NamespaceList"})");
        FAIL();
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::keyNotFound);
        EXPECT_EQ(error.description(), "No value associated with key \"items\"");
    }
}

TEST(NamespaceListTest, AnItemOfTheWrongShapeIsNamedByIndex)
{
    try {
        json::decodeDocument<NamespaceList>(R"({"items": [{}, {"status": {"phase": 1}}]})");
        FAIL();
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.description(), "Expected a string but found a number (at items[1].status.phase)");
    }
}

} // namespace
} // namespace dorvane::kube
