/*
 * Checks the decoding of two reduced Kubernetes lists, pods and events, from JSON text. Both are
 * lenient about what is absent and strict about what is present: a missing or null optional member
 * becomes an empty optional, while a value of the wrong type raises DecodingError for the whole
 * list. Members the types don't read, such as a pod's spec, are passed over. Each kind of list has
 * one test for accepted input and one for rejected input.
 */
#include "Dorvane/dashboard/NamespaceEventList.h"
#include "Dorvane/dashboard/NamespacePodsList.h"
#include "Platform/kube/models/DecodingError.h"
#include "Platform/kube/models/JsonFields.h"
#include "tests/Platform/kube/models/ModelsFromText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace dorvane::dashboard {
namespace {

using kube::testing::at;

// Parsing is part of the call, so an error from either the parser or the decoder reaches the test.
NamespacePodsList pods(const std::string& json) { return NamespacePodsList::fromJSON(kube::json::parseDocument(json)); }
NamespaceEventList events(const std::string& json) { return NamespaceEventList::fromJSON(kube::json::parseDocument(json)); }

TEST(NamespacePodsListTest, DecodesOnlyWhatTheCardReadsAndSkipsTheRest)
{
    // The four items go from full to empty: one with extra members, one with empty metadata, one
    // with explicit nulls and one with nothing at all. The asserts on sizes guard the indexing
    // that follows.
    const auto list = pods(R"({"kind":"PodList","apiVersion":"v1","metadata":{"resourceVersion":"812"},"items":[
        {"metadata":{"name":"web-1","namespace":"shop","deletionTimestamp":"2026-12-16T10:00:00Z","managedFields":[{"manager":"kubelet"}]},
         "spec":{"containers":[{"name":"app","image":"nginx:1.27"}]},
         "status":{"phase":"Running","podIP":"10.244.1.12","conditions":[
           {"type":"Ready","status":"True","lastTransitionTime":"2026-12-15T10:00:05Z","reason":"","message":"ok"},
           {"type":"PodScheduled","status":"True"}]}},
        {"metadata":{},"status":{"phase":"Running"}},
        {"metadata":{"deletionTimestamp":null},"status":{"phase":"Pending","conditions":null}},
        {}]})");
    ASSERT_EQ(list.items.size(), 4u);
    EXPECT_EQ(list.items[0].metadata->deletionTimestamp, at("2026-12-16T10:00:00Z"));
    ASSERT_EQ(list.items[0].status->conditions->size(), 2u);
    EXPECT_EQ((*list.items[0].status->conditions)[0].type, "Ready");
    EXPECT_EQ((*list.items[0].status->conditions)[0].status, "True");
    EXPECT_FALSE(list.items[1].metadata->deletionTimestamp);
    EXPECT_EQ(list.items[1].status->phase, "Running");
    // A missing conditions array stays an empty optional; it does not become an empty vector.
    EXPECT_FALSE(list.items[1].status->conditions);
    EXPECT_FALSE(list.items[2].metadata->deletionTimestamp) << "null is no deletion time";
    EXPECT_FALSE(list.items[2].status->conditions);
    // An empty object is a valid item, with neither metadata nor status, so code using the list
    // must check both before reading them.
    EXPECT_FALSE(list.items[3].metadata);
    EXPECT_FALSE(list.items[3].status);
    // An empty array is fine, whereas a missing or null `items` is rejected in the next test.
    EXPECT_TRUE(pods(R"({"items":[]})").items.empty());
}

TEST(NamespacePodsListTest, OneBadMemberFailsTheWholeList)
{
    // Each pair holds the JSON and the reason it must fail, which is printed if it doesn't.
    // `items` has to be present and an array, and a condition, once given, needs its status,
    // although `conditions` itself may be left out. In the last case the valid `{}` before the 3
    // doesn't save the list: no partial result is returned.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"({})", "no items"},
        {R"({"items":null})", "null items"},
        {R"({"items":{}})", "items not an array"},
        {R"([])", "not an object"},
        {R"({"items":[{"status":{"phase":"Running","conditions":[{"type":"Ready"}]}}]})", "condition without status"},
        {R"({"items":[{"status":{"conditions":[{"type":3,"status":"True"}]}}]})", "type not a string"},
        {R"({"items":[{"status":{"phase":1}}]})", "phase not a string"},
        {R"({"items":[{"metadata":{"deletionTimestamp":"yesterday"}}]})", "not a date"},
        {R"({"items":[{"metadata":{"deletionTimestamp":17}}]})", "date not a string"},
        {R"({"items":[{"status":"Running"}]})", "status not an object"},
        {R"({"items":[{},3]})", "an item that is not an object"},
    };
    for (const auto& [json, why] : cases)
        EXPECT_THROW(pods(json), kube::DecodingError) << why;
}

TEST(NamespacePodsListTest, AnUnreadableDateNamesItself)
{
    // A try block instead of EXPECT_THROW, because the message is checked as well as the type.
    try {
        pods(R"({"items":[{"metadata":{"deletionTimestamp":"16/12/2026"}}]})");
        // Reached only if decoding succeeds; FAIL() then ends the test.
        FAIL() << "decoded";
    } catch (const kube::DecodingError& error) {
        // Searches for the text inside the message, so anything the error adds around it doesn't
        // matter. The rejected value must appear in it unchanged.
        EXPECT_NE(std::string(error.what()).find("Expected ISO8601 date, got 16/12/2026"), std::string::npos) << error.what();
    }
}

TEST(NamespaceEventListTest, DecodesOptionalMembersNullsAndFractionalTimes)
{
    // The first event has an explicit null among full members, the second a time with microseconds
    // and a count written as 3.0, and the third nothing.
    const auto list = events(R"({"metadata":{"resourceVersion":"9"},"items":[
        {"metadata":{"name":"web-1.17a","creationTimestamp":"2026-12-16T09:00:00Z"},"type":"Warning","reason":"BackOff",
         "message":"Back-off restarting failed container","involvedObject":{"kind":"Pod","name":"web-1","uid":"u-1"},
         "count":5,"lastTimestamp":"2026-12-16T09:58:00Z","eventTime":null,"firstTimestamp":"2026-12-16T09:00:00Z"},
        {"eventTime":"2026-12-16T09:59:30.123456Z","count":3.0,"involvedObject":{"uid":"u-2"}},
        {}]})");
    ASSERT_EQ(list.items.size(), 3u);
    const auto& first = list.items[0];
    EXPECT_EQ(first.reason, "BackOff");
    EXPECT_EQ(first.message, "Back-off restarting failed container");
    EXPECT_EQ(first.involvedObject->kind, "Pod");
    EXPECT_EQ(first.involvedObject->name, "web-1");
    EXPECT_EQ(first.count, 5);
    EXPECT_EQ(first.lastTimestamp, at("2026-12-16T09:58:00Z"));
    // Null reads as absent, though lastTimestamp and firstTimestamp are set in the same event, so
    // one time must not be taken to imply another.
    EXPECT_FALSE(first.eventTime);
    EXPECT_EQ(first.metadata->creationTimestamp, at("2026-12-16T09:00:00Z"));
    const auto& second = list.items[1];
    EXPECT_EQ(second.eventTime, at("2026-12-16T09:59:30.123456Z"));
    // A number with a decimal point is accepted when its value is whole: 3.0 becomes 3, while 2.5
    // is rejected in the next test.
    EXPECT_EQ(second.count, 3);
    // involvedObject is present but gives just a uid, so its own members need checking even when
    // the object exists.
    EXPECT_FALSE(second.involvedObject->kind);
    EXPECT_FALSE(second.involvedObject->name);
    EXPECT_FALSE(list.items[2].reason);
    EXPECT_FALSE(list.items[2].count);
}

TEST(NamespaceEventListTest, OneBadEventFailsTheWholeList)
{
    // The count must be a JSON number, whole and within range: 9223372036854775808 is 2^63, one
    // more than a signed 64-bit integer can hold, and it has to fail rather than wrap to a
    // negative count. Optional members are no exception to the strictness, as an unreadable time
    // or a reason given as an array also fails.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"({"items":[{"count":"3"}]})", "count as a string"},
        {R"({"items":[{"count":2.5}]})", "a fractional count"},
        {R"({"items":[{"count":9223372036854775808}]})", "a count beyond 64 bits"},
        {R"({"items":[{"lastTimestamp":"soon"}]})", "an unreadable time"},
        {R"({"items":[{"reason":["BackOff"]}]})", "reason not a string"},
        {R"({"items":[{"involvedObject":"pod/web-1"}]})", "object not an object"},
        {R"({"items":null})", "null items"},
    };
    // Each document holds at most one event with a single bad member, so a case that stops
    // throwing points straight at the check that was lost.
    for (const auto& [json, why] : cases)
        EXPECT_THROW(events(json), kube::DecodingError) << why;
}

} // namespace
} // namespace dorvane::dashboard
