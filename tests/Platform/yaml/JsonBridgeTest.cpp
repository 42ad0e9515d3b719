#include "Platform/yaml/JsonBridge.h"

#include "Platform/yaml/Reader.h"
#include "Platform/yaml/Writer.h"
#include "Platform/yaml/YamlError.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace json = boost::json;
using dorvane::yaml::formatDouble;
using dorvane::yaml::fromJson;
using dorvane::yaml::Node;
using dorvane::yaml::readDocument;
using dorvane::yaml::ScalarStyle;
using dorvane::yaml::toJson;
using dorvane::yaml::writeDocument;
using dorvane::yaml::YamlError;

namespace {

json::value valueOf(const std::string& yamlValue) { return toJson(*readDocument("v: " + yamlValue + "\n")).at("v"); }

std::string kindAndText(const json::value& value) { return std::string(to_string(value.kind())) + " " + json::serialize(value); }

} // namespace

struct ResolveCase {
    const char* yaml;
    const char* expected; // kind and serialised JSON
};

void PrintTo(const ResolveCase& c, std::ostream* out) { *out << c.yaml; }

class YamlToJson : public testing::TestWithParam<ResolveCase> {};

TEST_P(YamlToJson, ResolvesScalars)
{
    EXPECT_EQ(kindAndText(valueOf(GetParam().yaml)), GetParam().expected) << GetParam().yaml;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, YamlToJson,
    testing::Values(
        ResolveCase{"", "null null"}, ResolveCase{"~", "null null"}, ResolveCase{"Null", "null null"},
        ResolveCase{"true", "bool true"}, ResolveCase{"False", "bool false"}, ResolveCase{"yes", "bool true"},
        ResolveCase{"NO", "bool false"}, ResolveCase{"on", "bool true"}, ResolveCase{"Off", "bool false"},
        ResolveCase{"y", "string \"y\""}, ResolveCase{"nil", "string \"nil\""},
        ResolveCase{"0", "int64 0"}, ResolveCase{"-42", "int64 -42"}, ResolveCase{"+7", "int64 7"},
        ResolveCase{"1_000", "int64 1000"}, ResolveCase{"0x1F", "int64 31"}, ResolveCase{"-0x10", "int64 -16"},
        ResolveCase{"017", "int64 15"}, ResolveCase{"0o17", "int64 15"}, ResolveCase{"0b101", "int64 5"},
        ResolveCase{"190:20:30", "int64 685230"},
        ResolveCase{"9223372036854775807", "int64 9223372036854775807"},
        ResolveCase{"-9223372036854775808", "int64 -9223372036854775808"},
        ResolveCase{"9223372036854775808", "uint64 9223372036854775808"},
        ResolveCase{"18446744073709551615", "uint64 18446744073709551615"},
        ResolveCase{"18446744073709551616", "double 1.8446744073709552E19"},
        ResolveCase{"1.5", "double 1.5E0"}, ResolveCase{"-.5", "string \"-.5\""}, ResolveCase{".5", "double 5E-1"},
        ResolveCase{"1e3", "double 1E3"}, ResolveCase{"6.02e+23", "double 6.02E23"}, ResolveCase{"3.", "double 3E0"},
        ResolveCase{"08", "double 8E0"}, ResolveCase{"1:30.5", "double 9.05E1"},
        ResolveCase{"'123'", "string \"123\""}, ResolveCase{"\"true\"", "string \"true\""},
        ResolveCase{"'null'", "string \"null\""}, ResolveCase{"''", "string \"\""},
        ResolveCase{"2024-01-31", "string \"2024-01-31\""}, ResolveCase{"2024-01-31T10:00:00Z", "string \"2024-01-31T10:00:00Z\""},
        ResolveCase{"<<", "string \"<<\""}, ResolveCase{"=", "string \"=\""},
        ResolveCase{"1.2.3", "string \"1.2.3\""}, ResolveCase{"0x", "string \"0x\""},
        ResolveCase{"!!str 5", "string \"5\""}, ResolveCase{"! 5", "string \"5\""},
        ResolveCase{"!!int '5'", "int64 5"}, ResolveCase{"!!float 5", "double 5E0"},
        ResolveCase{"!!bool 'yes'", "bool true"}, ResolveCase{"!!null ''", "null null"},
        ResolveCase{"!!binary aGk=", "string \"aGk=\""}, ResolveCase{"!custom 5", "string \"5\""},
        ResolveCase{"|\n  text\n", "string \"text\\n\""}));

TEST(YamlToJson, KeepsStructureAndMemberOrder)
{
    const json::value value = toJson(*readDocument("b: [1, {x: y}]\na: {}\nc: []\n"));
    EXPECT_EQ(json::serialize(value), R"({"b":[1,{"x":"y"}],"a":{},"c":[]})");
    // Keys are text, whatever they would read as.
    EXPECT_EQ(json::serialize(toJson(*readDocument("1: a\ntrue: b\n~: c\n"))), R"({"1":"a","true":"b","~":"c"})");
}

TEST(YamlToJson, MergeKeysCopyMembersTheMappingDoesNotSet)
{
    const json::value value = toJson(*readDocument("base: &base {image: nginx, port: 80, pull: Always}\n"
                                                   "extra: &extra {port: 8080, debug: true}\n"
                                                   "one:\n  port: 81\n  <<: *base\n"
                                                   "two:\n  <<: [*extra, *base]\n  pull: Never\n"
                                                   "quoted:\n  '<<': *base\n"));
    EXPECT_EQ(value.at("one"), json::parse(R"({"port":81,"image":"nginx","pull":"Always"})"));
    EXPECT_EQ(value.at("two"), json::parse(R"({"port":8080,"debug":true,"image":"nginx","pull":"Never"})"));
    EXPECT_EQ(value.at("quoted"), json::parse(R"({"<<":{"image":"nginx","port":80,"pull":"Always"}})"));

    for (const char* text : {"a:\n  <<: 5\n", "a:\n  <<: [{x: 1}, 2]\n"}) {
        try {
            toJson(*readDocument(text));
            ADD_FAILURE() << "no error for " << text;
        } catch (const YamlError& error) {
            EXPECT_EQ(error.kind(), YamlError::Kind::invalidMerge);
            EXPECT_EQ(error.description(), "The merge key at line 2, column 3 must hold a mapping or a list of mappings.");
        }
    }
}

TEST(YamlToJson, RejectsWhatJsonCannotHold)
{
    struct Case {
        const char* yaml;
        YamlError::Kind kind;
        const char* sentence;
    };
    for (const Case& c : {
             Case{".inf", YamlError::Kind::notRepresentable,
                  "The value \u201C.inf\u201D at line 1, column 4 cannot be represented in JSON."},
             Case{"-.Inf", YamlError::Kind::notRepresentable,
                  "The value \u201C-.Inf\u201D at line 1, column 4 cannot be represented in JSON."},
             Case{".nan", YamlError::Kind::notRepresentable,
                  "The value \u201C.nan\u201D at line 1, column 4 cannot be represented in JSON."},
             Case{"1e999", YamlError::Kind::notRepresentable,
                  "The value \u201C1e999\u201D at line 1, column 4 cannot be represented in JSON."},
             Case{"!!int twelve", YamlError::Kind::invalidValue,
                  "The value \u201Ctwelve\u201D at line 1, column 4 is not a valid integer."},
             Case{"!!bool maybe", YamlError::Kind::invalidValue,
                  "The value \u201Cmaybe\u201D at line 1, column 4 is not a valid boolean."},
         }) {
        try {
            valueOf(c.yaml);
            ADD_FAILURE() << "no error for " << c.yaml;
        } catch (const YamlError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.yaml;
            EXPECT_EQ(error.description(), c.sentence);
        }
    }
}

TEST(YamlToJson, AnIntegerBeyondADoublesRangeIsNotRepresentable)
{
    // 400 digits, in every base and sign: no double holds them, and +Infinity is no JSON number.
    const std::string digits(400, '7');
    for (const std::string& text : {digits, "-" + digits, "0x" + std::string(400, 'f'), "0b" + std::string(1100, '1'),
                                    "!!int " + digits}) {
        try {
            valueOf(text);
            ADD_FAILURE() << "no error for " << text;
        } catch (const YamlError& error) {
            EXPECT_EQ(error.kind(), YamlError::Kind::notRepresentable) << text;
            EXPECT_TRUE(error.description().ends_with(" cannot be represented in JSON.")) << error.description();
        }
    }
}

TEST(JsonToYaml, QuotesStringsThatWouldReadAsAnotherType)
{
    const json::value value = json::parse(
        R"({"s":"plain","n":"123","b":"yes","nul":"null","e":"","t":"2024-01-31","f":"1.5","m":"<<","ok":"y",
            "multi":"a\nb","num":7,"big":18446744073709551615,"neg":-3,"d":0.5,"whole":3.0,"t2":true,"z":null,
            "arr":[1,"2"],"obj":{"k":"v"},"emptyObj":{},"emptyArr":[]})");
    EXPECT_EQ(writeDocument(fromJson(value)),
              "s: plain\n"
              "n: '123'\n"
              "b: 'yes'\n"
              "nul: 'null'\n"
              "e: ''\n"
              "t: '2024-01-31'\n"
              "f: '1.5'\n"
              "m: '<<'\n"
              "ok: y\n"
              "multi: |-\n"
              "  a\n"
              "  b\n"
              "num: 7\n"
              "big: 18446744073709551615\n"
              "neg: -3\n"
              "d: 0.5\n"
              "whole: 3\n"
              "t2: true\n"
              "z: null\n"
              "arr:\n"
              "- 1\n"
              "- '2'\n"
              "obj:\n"
              "  k: v\n"
              "emptyObj: {}\n"
              "emptyArr: []\n");
}

TEST(JsonToYaml, KeysNeverBecomeBlocks)
{
    const Node node = fromJson(json::parse(R"({"two\nlines":1,"123":2})"));
    EXPECT_EQ(node.entries()[0].key.scalarStyle(), ScalarStyle::any);
    EXPECT_EQ(node.entries()[1].key.scalarStyle(), ScalarStyle::singleQuoted);
    EXPECT_EQ(toJson(*readDocument(writeDocument(node))), json::parse(R"({"two\nlines":1,"123":2})"));
}

TEST(JsonToYaml, RoundTripsThroughYamlText)
{
    for (const char* text : {
             R"({"apiVersion":"v1","kind":"ConfigMap","data":{"a":"yes","b":"0x10","c":"  lead","d":"trail \nx","e":"tab\there","f":"caf\u00e9","g":"- item","h":"key: value","i":"#hash","j":"\nstarts with newline","k":"ends\n\n","l":" "}})",
             R"([1,-1,9223372036854775807,-9223372036854775808,18446744073709551615,0.1,1e300,-2.5e-7,true,false,null,"",[],{}])",
             R"({"nested":{"deeper":{"list":[{"a":1},{"b":[2,3]}]}}})",
         }) {
        const json::value value = json::parse(text);
        const std::string yamlText = writeDocument(fromJson(value));
        EXPECT_EQ(toJson(*readDocument(yamlText)), value) << yamlText;
    }
}

TEST(JsonToYaml, BoundsNesting)
{
    json::value deep = json::array();
    for (int i = 0; i < 20; ++i)
        deep = json::array{deep};
    EXPECT_NO_THROW(fromJson(deep, 20));
    EXPECT_THROW(fromJson(deep, 19), YamlError);
}

TEST(JsonToYaml, FormatsDoubles)
{
    struct Case {
        double value;
        const char* text;
    };
    for (const Case& c : {Case{3.0, "3"}, Case{-42.0, "-42"}, Case{-0.0, "0"}, Case{0.5, "0.5"}, Case{2.75, "2.75"},
                          Case{1e20, "1e+20"}, Case{1e-05, "1e-05"}, Case{1e15, "1e+15"}, Case{999999999999999.0, "999999999999999"},
                          Case{1234567890123456.0, "1.234567890123456e+15"}, Case{0.1, "0.1"},
                          Case{std::numeric_limits<double>::infinity(), ".inf"}, Case{-std::numeric_limits<double>::infinity(), "-.inf"},
                          Case{std::nan(""), ".nan"}})
        EXPECT_EQ(formatDouble(c.value), c.text) << c.value;
}

TEST(JsonToYaml, WritesBlocksEscapesAndFoldsAsAsciiAtWidth80)
{
    const json::value value = json::parse(
        R"({"one":"ends\n","more":"a\n\n","lead":" x\ny","nl":"\nfirst","accent":"caf\u00e9","euro":"\u20ac5",
            "blockAccent":"caf\u00e9\nline","trail":"a \nb",
            "long":"lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore"})");
    dorvane::yaml::WriteOptions options;
    options.width = 80;
    options.unicode = false;
    const std::string text = writeDocument(fromJson(value), options);
    EXPECT_EQ(text,
              "one: |\n"
              "  ends\n"
              "more: |+\n"
              "  a\n"
              "\n"
              "lead: |2-\n"
              "   x\n"
              "  y\n"
              "nl: |2-\n"
              "\n"
              "  first\n"
              "accent: \"caf\\xE9\"\n"
              "euro: \"\\u20AC5\"\n"
              "blockAccent: \"caf\\xE9\\nline\"\n"
              "trail: \"a \\nb\"\n"
              "long: lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor\n"
              "  incididunt ut labore\n");
    EXPECT_EQ(toJson(*readDocument(text)), value);
}
