#include "Dorvane/client/JSONValue.h"

#include "Dorvane/client/DecodingError.h"
#include "Platform/json/JsonParseOptions.h"

#include <gtest/gtest.h>

using dorvane::client::DecodingError;
using dorvane::client::JSONValue;

TEST(JSONValue, ReadsEveryCaseWithoutConfusingThem)
{
    const auto value = JSONValue::parse(R"([1, "1", true, null, {}, []])");
    ASSERT_NE(value.array(), nullptr);
    const auto& a = *value.array();
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a[0].kind(), JSONValue::Kind::number);
    EXPECT_EQ(a[0].number()->value, 1.0);
    EXPECT_EQ(a[1], JSONValue("1"));
    EXPECT_EQ(a[2], JSONValue(true));
    EXPECT_TRUE(a[3].isNull());
    EXPECT_EQ(a[4], JSONValue(JSONValue::Object{}));
    EXPECT_EQ(a[5], JSONValue(JSONValue::Array{}));
}

TEST(JSONValue, IntegersSurviveARoundTripExactly)
{
    // Beyond 2^53 a double would change these digits.
    for (const char* text : {"9007199254740993", "-9223372036854775808", "18446744073709551615", "12345678901234567"}) {
        const std::string document = std::string(R"({"n":)") + text + "}";
        EXPECT_EQ(JSONValue::parse(document).serialized(), document) << text;
    }
    EXPECT_NE(JSONValue::parse("9007199254740993"), JSONValue::parse("9007199254740992"));
}

TEST(JSONValue, FractionsReadBackAsTheSameDouble)
{
    const auto value = JSONValue::parse("2.50");
    EXPECT_EQ(value.number()->value, 2.5);
    EXPECT_EQ(value.displayText(), "2.5");
    EXPECT_EQ(JSONValue::parse(value.serialized()), value);
}

TEST(JSONValue, NumberTexts)
{
    struct Case {
        double number;
        const char* text;
    };
    for (auto [number, text] : std::initializer_list<Case>{
             {999999999999999.0, "999999999999999"},
             {7.0, "7"},
             {-0.0, "0"},
             {-42.0, "-42"},
             {0.25, "0.25"},
             {1e15, "1e+15"},
         })
        EXPECT_EQ(JSONValue(number).displayText(), text) << number;
}

TEST(JSONValue, InlineTextOfNestedValues)
{
    EXPECT_EQ(JSONValue::parse(R"([1, "a", true, null, [2]])").displayText(), "[1,a,true,,[2]]");
    EXPECT_EQ(JSONValue::parse(R"({"b": 1, "a": "x", "C": null})").displayText(), "{C:,a:x,b:1}");
    EXPECT_EQ(JSONValue::parse("[]").inlineText(), "[]");
    EXPECT_EQ(JSONValue::parse("{}").inlineText(), "{}");
    EXPECT_EQ(JSONValue().displayText(), "");
}

TEST(JSONValue, DoubleValue)
{
    EXPECT_EQ(JSONValue("12").doubleValue(), 12.0);
    EXPECT_EQ(JSONValue("-3").doubleValue(), -3.0);
    EXPECT_EQ(JSONValue("1e3").doubleValue(), 1000.0);
    EXPECT_EQ(JSONValue("0x10").doubleValue(), 16.0);
    for (const char* text : {"12Mi", "", " 2", "2 ", "5m"})
        EXPECT_EQ(JSONValue(text).doubleValue(), std::nullopt) << text;
    EXPECT_EQ(JSONValue(std::string("2\0x", 3)).doubleValue(), std::nullopt);
    EXPECT_EQ(JSONValue(true).doubleValue(), 1.0);
    EXPECT_EQ(JSONValue(false).doubleValue(), 0.0);
    EXPECT_EQ(JSONValue().doubleValue(), std::nullopt);
    EXPECT_EQ(JSONValue(JSONValue::Array{}).doubleValue(), std::nullopt);
}

TEST(JSONValue, MemberLookupNeverFails)
{
    const auto value = JSONValue::parse(R"({"metadata": {"name": "web"}})");
    ASSERT_NE(value.path({"metadata", "name"}), nullptr);
    EXPECT_EQ(*value.path({"metadata", "name"}), JSONValue("web"));
    EXPECT_EQ(value.member("spec"), nullptr);
    EXPECT_EQ(JSONValue::parse("[1]").member("a"), nullptr);
    EXPECT_EQ(JSONValue("text").member("a"), nullptr);
}

TEST(JSONValue, EqualityAndHashIgnoreMemberOrderAndSignOfZero)
{
    const auto a = JSONValue::parse(R"({"x": 1, "y": [true, null]})");
    const auto b = JSONValue::parse(R"({"y": [true, null], "x": 1})");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(JSONValue(0.0), JSONValue(-0.0));
    EXPECT_EQ(JSONValue(0.0).hash(), JSONValue(-0.0).hash());
    EXPECT_EQ(JSONValue(std::int64_t(3)), JSONValue(3.0));
    EXPECT_NE(JSONValue("1"), JSONValue(1));
}

TEST(JSONValue, MalformedTextIsADecodingErrorNotACrash)
{
    for (const char* text : {"", "{", "[1,", "nul", "{\"a\":}"})
        EXPECT_THROW(JSONValue::parse(text), DecodingError) << text;
}

namespace {

// `objects` nested objects around a leaf, alternating {"properties": ...} and {"p": ...} as a
// CustomResourceDefinition's openAPIV3Schema nests.
std::string nestedSchema(std::size_t objects)
{
    std::string text;
    for (std::size_t i = 0; i < objects; ++i)
        text += i % 2 == 0 ? R"({"properties":)" : R"({"p":)";
    text += R"("leaf")";
    text.append(objects, '}');
    return text;
}

} // namespace

TEST(JSONValue, DeepDocumentsReadUpToTheNestingBound)
{
    // Boost.JSON's default bound of 32 refused schemas like this one.
    const auto schema = JSONValue::parse(nestedSchema(80));
    EXPECT_EQ(schema.serialized(), nestedSchema(80));

    EXPECT_NO_THROW(JSONValue::parse(nestedSchema(dorvane::jsonMaximumDepth)));
    try {
        JSONValue::parse(nestedSchema(dorvane::jsonMaximumDepth + 1));
        ADD_FAILURE() << "nesting beyond the bound was read";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
    }
}
