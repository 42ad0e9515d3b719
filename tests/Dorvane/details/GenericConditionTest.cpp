#include "Dorvane/details/GenericCondition.h"

#include "Dorvane/client/JSONValue.h"

#include <gtest/gtest.h>

namespace dorvane::details {
namespace {

std::vector<GenericCondition> read(const char* json) { return GenericCondition::conditions(client::JSONValue::parse(json)); }

std::vector<std::string> types(const std::vector<GenericCondition>& conditions)
{
    std::vector<std::string> result;
    for (const auto& c : conditions)
        result.push_back(c.type);
    return result;
}

TEST(GenericConditionTest, ObjectsWithoutAConditionListGiveNone)
{
    for (const char* json : {R"({})", R"({"status":"Running"})", R"({"status":{}})",
                             R"({"status":{"conditions":{"type":"Ready"}}})", R"({"status":{"conditions":[]}})",
                             R"([1,2])"})
        EXPECT_TRUE(read(json).empty()) << json;
}

TEST(GenericConditionTest, UnusableEntriesAreSkippedAndOddMembersCountAsAbsent)
{
    const auto conditions = read(R"({"apiVersion":"apps/v1","kind":"Deployment","status":{"conditions":[
        {"status":"True"},
        {"type":7,"status":"True"},
        "Ready",
        {"type":"Available","status":true,"reason":3,"message":"ok","lastTransitionTime":""},
        {"type":"Progressing","status":""},
        {"type":"Available","status":"False"}]}})");
    ASSERT_EQ(types(conditions), (std::vector<std::string>{"Available", "Progressing", "Available"}));
    EXPECT_EQ(conditions[0].status, "Unknown");
    EXPECT_EQ(conditions[0].reason, std::nullopt);
    EXPECT_EQ(conditions[0].message, "ok");
    EXPECT_EQ(conditions[0].lastTransitionTime, std::nullopt);
    EXPECT_EQ(conditions[1].status, "");
    EXPECT_EQ(conditions[0].id(), conditions[2].id()) << "two entries of one type share an identity";
    EXPECT_EQ(conditions[0].resource, (ConditionResource{"apps/v1", "Deployment"}));
}

TEST(GenericConditionTest, NewestTransitionComesFirstAndUndatedOnesLastInTheirOrder)
{
    const auto conditions = read(R"({"status":{"conditions":[
        {"type":"Ten","status":"True","lastTransitionTime":"2024-05-01T10:00:00Z"},
        {"type":"NoneA","status":"True"},
        {"type":"Twelve","status":"True","lastTransitionTime":"2024-05-01T12:00:00Z"},
        {"type":"TenToo","status":"True","lastTransitionTime":"2024-05-01T10:00:00Z"},
        {"type":"NoneB","status":"True","lastTransitionTime":"yesterday"}]}})");
    EXPECT_EQ(types(conditions), (std::vector<std::string>{"Twelve", "Ten", "TenToo", "NoneA", "NoneB"}));
    EXPECT_EQ(conditions[0].resource, ConditionResource{});
}

} // namespace
} // namespace dorvane::details
