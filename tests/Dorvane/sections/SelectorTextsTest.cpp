#include "Dorvane/sections/SelectorTexts.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

namespace dorvane::sections {
namespace {

struct SelectorCase {
    const char* name;
    const char* json; // "null": no selector
    std::optional<std::string> expected;
};

class LabelSelectorStringTest : public ::testing::TestWithParam<SelectorCase> {};

TEST_P(LabelSelectorStringTest, GivesTheQueryText)
{
    const auto value = boost::json::parse(GetParam().json);
    std::optional<LabelSelector> selector;
    if (!value.is_null())
        selector = LabelSelector::fromJSON(value);
    EXPECT_EQ(labelSelectorString(selector), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LabelSelectorStringTest,
    ::testing::Values(
        SelectorCase{"absent", "null", std::nullopt}, SelectorCase{"empty", "{}", std::nullopt},
        SelectorCase{"oneLabel", R"({"matchLabels":{"app":"web"}})", "app=web"},
        SelectorCase{"labelsSortedByKey", R"({"matchLabels":{"tier":"frontend","app":"web"}})", "app=web,tier=frontend"},
        SelectorCase{"upperCaseFirst", R"({"matchLabels":{"a":"1","Z":"2"}})", "Z=2,a=1"},
        SelectorCase{"everyOperator",
                     R"({"matchLabels":{"app":"web"},"matchExpressions":[
                        {"key":"env","operator":"In","values":["prod","staging"]},
                        {"key":"track","operator":"Exists"},{"key":"legacy","operator":"DoesNotExist"},
                        {"key":"zone","operator":"NotIn","values":["a"]}]})",
                     "app=web,env in (prod,staging),track,!legacy,zone notin (a)"},
        SelectorCase{"inWithoutValues", R"({"matchExpressions":[{"key":"env","operator":"In"}]})", "env in ()"},
        SelectorCase{"lowerCaseOperatorDropped", R"({"matchExpressions":[{"key":"env","operator":"in","values":["a"]}]})",
                     std::nullopt},
        SelectorCase{"droppedBesideLabel",
                     R"({"matchLabels":{"app":"web"},"matchExpressions":[{"key":"env","operator":"in","values":["a"]}]})",
                     "app=web"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LabelSelectorTest, WrongMemberTypeFailsTheDecode)
{
    EXPECT_THROW(LabelSelector::fromJSON(boost::json::parse(R"({"matchLabels":["app"]})")), kube::DecodingError);
    EXPECT_THROW(LabelSelector::fromJSON(boost::json::parse(R"({"matchExpressions":[{"key":"a"}]})")), kube::DecodingError);
}

TEST(IntOrStringTextTest, StripsOnlyTheQuotesOfTheEncodedValue)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"8080", "8080"}, {"1", "1"}, {"-3", "-3"}, {R"("25%")", "25%"}, {R"("metrics")", "metrics"}, {R"("")", ""},
        {R"("say \"hi\"")", R"(say \"hi\)"}}; // the whole trailing run of quotes goes
    for (const auto& [json, expected] : cases)
        EXPECT_EQ(intOrStringText(IntOrString::fromJSON(boost::json::parse(json))), expected) << json;
    EXPECT_THROW(IntOrString::fromJSON(boost::json::parse("1.5")), kube::DecodingError);
    EXPECT_THROW(IntOrString::fromJSON(boost::json::parse("true")), kube::DecodingError);
}

} // namespace
} // namespace dorvane::sections
