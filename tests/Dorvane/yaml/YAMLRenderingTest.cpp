#include "Dorvane/yaml/YAMLRendering.h"

#include "Platform/yaml/JsonBridge.h"
#include "Platform/yaml/Reader.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

using dorvane::client::JSONValue;
using namespace dorvane::editing;

namespace {

std::string render(std::string_view json) { return yamlText(JSONValue::parse(json)).value(); }

struct RenderCase {
    const char* name;
    const char* json;
    const char* yaml;
};

void PrintTo(const RenderCase& c, std::ostream* out) { *out << c.name; }

class YAMLRenderingCases : public testing::TestWithParam<RenderCase> {};

} // namespace

TEST_P(YAMLRenderingCases, WritesTheFixedFormat)
{
    EXPECT_EQ(render(GetParam().json), GetParam().yaml);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, YAMLRenderingCases,
    testing::Values(
        RenderCase{"keysSorted", R"({"b":1,"a":"x"})", "a: x\nb: 1\n"},
        RenderCase{"apiObjectOrder", R"({"status":{},"spec":{},"metadata":{},"kind":"K","apiVersion":"v1"})",
                   "apiVersion: v1\nkind: K\nmetadata: {}\nspec: {}\nstatus: {}\n"},
        RenderCase{"upperBeforeLower", R"({"b":1,"B":2,"a":3})", "B: 2\na: 3\nb: 1\n"},
        RenderCase{"boolString", R"({"v":"true"})", "v: 'true'\n"},
        RenderCase{"octalString", R"({"v":"0755"})", "v: '0755'\n"},
        RenderCase{"underscoreInt", R"({"v":"1_000"})", "v: '1_000'\n"},
        RenderCase{"tilde", R"({"v":"~"})", "v: '~'\n"},
        RenderCase{"date", R"({"v":"2024-01-02"})", "v: '2024-01-02'\n"},
        RenderCase{"on", R"({"v":"on"})", "v: 'on'\n"},
        RenderCase{"merge", R"({"v":"<<"})", "v: '<<'\n"},
        RenderCase{"value", R"({"v":"="})", "v: '='\n"},
        RenderCase{"empty", R"({"v":""})", "v: ''\n"},
        RenderCase{"plainWord", R"({"v":"hello"})", "v: hello\n"},
        RenderCase{"literalNoFinalBreak", R"({"v":"a\nb"})", "v: |-\n  a\n  b\n"},
        RenderCase{"literalFinalBreak", R"({"v":"a\n"})", "v: |\n  a\n"},
        RenderCase{"whole", R"({"n":3.0})", "n: 3\n"},
        RenderCase{"negativeZero", R"({"n":-0.0})", "n: 0\n"},
        RenderCase{"half", R"({"n":0.5})", "n: 0.5\n"},
        RenderCase{"belowLimit", R"({"n":999999999999999.0})", "n: 999999999999999\n"},
        RenderCase{"floatAtLimit", R"({"n":1e15})", "n: 1e+15\n"},
        RenderCase{"tinyFloat", R"({"n":1e-05})", "n: 1e-05\n"},
        RenderCase{"null", R"({"x":null})", "x: null\n"},
        RenderCase{"emptyArray", R"({"l":[]})", "l: []\n"},
        RenderCase{"emptyObject", R"({"m":{}})", "m: {}\n"},
        RenderCase{"array", R"({"l":[1,2]})", "l:\n- 1\n- 2\n"},
        RenderCase{"arrayOfObject", R"({"c":[{"n":"x","i":"y"}]})", "c:\n- i: y\n  n: x\n"},
        RenderCase{"quotedKey", R"({"on":1})", "'on': 1\n"},
        RenderCase{"nonAsciiEscaped", R"({"v":"caf\u00e9 \u20ac"})", "v: \"caf\\xE9 \\u20AC\"\n"},
        // Integers are written as the JSON spelled them, however large.
        RenderCase{"integerAboveDoublePrecision", R"({"n":9007199254740993})", "n: 9007199254740993\n"},
        RenderCase{"integerAtLimit", R"({"n":1000000000000000})", "n: 1000000000000000\n"},
        RenderCase{"unsignedInteger", R"({"n":18446744073709551615})", "n: 18446744073709551615\n"},
        RenderCase{"negativeInteger", R"({"n":-9223372036854775808})", "n: -9223372036854775808\n"}));

TEST(YAMLRendering, CanonicallyEquivalentKeysSortTogether)
{
    // A decomposed "é" sorts as the precomposed one: after "f", not among the "e"s.
    const std::string yaml = render("{\"f\":1,\"e\\u0301x\":2,\"\\u00e9a\":3,\"ez\":4}");
    EXPECT_EQ(yaml, "ez: 4\nf: 1\n\"\\xE9a\": 3\n\"e\\u0301x\": 2\n");
}

TEST(YAMLRendering, IntegersSurviveTheRoundTripExactly)
{
    // What the tab renders is what a user edits and sends back: read as YAML, every integer is the
    // same text as the server's JSON.
    const char* json = R"({"big":9007199254740993,"peta":1000000000000000,"max":18446744073709551615,)"
                       R"("min":-9223372036854775808,"small":42})";
    const std::string yaml = render(json);
    const auto tree = dorvane::yaml::readDocument(yaml);
    ASSERT_TRUE(tree);
    EXPECT_EQ(boost::json::serialize(dorvane::yaml::toJson(*tree)),
              R"({"big":9007199254740993,"max":18446744073709551615,"min":-9223372036854775808,)"
              R"("peta":1000000000000000,"small":42})");
    EXPECT_EQ(yaml.find("e+"), std::string::npos) << yaml;
}

TEST(YAMLRendering, ManagedFieldsAreHiddenUnlessAsked)
{
    const JSONValue object = JSONValue::parse(R"({"metadata":{"name":"a","managedFields":[{"manager":"m"}]}})");
    EXPECT_EQ(renderYAML(object, false).value(), "metadata:\n  name: a\n");
    EXPECT_EQ(renderYAML(object, true).value(), "metadata:\n  managedFields:\n  - manager: m\n  name: a\n");
    const JSONValue without = JSONValue::parse(R"({"metadata":{"name":"a"}})");
    EXPECT_EQ(renderYAML(without, false), renderYAML(without, true));
    // A metadata that is not an object, and a value that is not one, are left alone.
    const JSONValue odd = JSONValue::parse(R"({"metadata":"x","managedFields":1})");
    EXPECT_EQ(renderYAML(odd, false).value(), "managedFields: 1\nmetadata: x\n");
}
