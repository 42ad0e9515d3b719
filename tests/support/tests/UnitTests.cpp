/*
 * Exercises the building blocks of the test server directly, without HTTP: writing JSON, label and
 * field selectors, the three patch formats, and decoding of protobuf objects. Each test feeds
 * literal input to a function and compares the result with a literal, or expects the error type of
 * that module for bad input. Small helpers parse JSON text and assemble protobuf bytes by hand, so
 * the decoder is tested against the wire format and not against an encoder of its own.
 */
#include "tests/support/FieldSelector.h"
#include "tests/support/Json.h"
#include "tests/support/LabelSelector.h"
#include "tests/support/Patch.h"
#include "tests/support/protobuf/ObjectDecoder.h"
#include "tests/support/protobuf/WireReader.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace kubetest {
namespace {

TEST(JsonWrite, EscapesAsGoDoesAlsoWhereTheTextIsWrittenInPieces) {
    // Long enough that the serialiser hands the text over in several pieces, with the escapes among them.
    std::string padding(10000, 'p');
    // The line separators U+2028 and U+2029 must be escaped, but the euro sign, whose UTF-8 form
    // starts with the same byte, must pass unchanged. The second long member checks that writing
    // carries on correctly after the escapes.
    boost::json::object o{{"a", padding + "<b> & \xE2\x80\xA8\xE2\x80\xA9 \xE2\x82\xAC"}, {"c", padding}};
    std::string expected = "{\"a\":\"" + padding + "\\u003cb\\u003e \\u0026 \\u2028\\u2029 \xE2\x82\xAC\",\"c\":\"" + padding + "\"}";
    EXPECT_EQ(kubetest::json::write(o), expected);
    // Starts with text already in the string, because append has to add to it and not replace it.
    std::string appended = "[";
    kubetest::json::append(appended, o);
    EXPECT_EQ(appended, "[" + expected);
}

TEST(LabelSelector, MatchesTheFullSyntax) {
    auto labels = boost::json::parse(R"({"app":"web","tier":"front","rank":"5"})").as_object();
    struct Case {
        const char* selector;
        bool matches;
    };
    // Requirements joined by commas must all hold, and an empty selector matches everything. A
    // missing key satisfies != as well as the ! form, so "missing!=x" is true. The > and < forms
    // compare numbers, here 5 with 3, and "app=" asks for an empty value, not for any value.
    for (const auto& [selector, matches] : std::vector<Case>{{"", true},
                                                             {"app=web", true},
                                                             {"app==web,tier=front", true},
                                                             {"app!=web", false},
                                                             {"app in (db, web)", true},
                                                             {"app notin (web)", false},
                                                             {"tier", true},
                                                             {"!tier", false},
                                                             {"!missing", true},
                                                             {"missing!=x", true},
                                                             {"rank>3", true},
                                                             {"rank<3", false},
                                                             {"example.com/x", false},
                                                             {"app=", false}})
        EXPECT_EQ(LabelSelector::parse(selector).matches(&labels), matches) << selector;
}

TEST(LabelSelector, RejectsBadSyntaxAndNames) {
    // Among these are an unclosed and an empty value list, a missing key, a key starting with a
    // dash, a bound that is not a number, and a trailing comma that leaves an empty requirement.
    for (const char* selector : {"app in (", "app in ()", "=x", "app=(x)", "-app=x", "app=x y", "a>b", "app notin x", "app,,"})
        EXPECT_THROW(LabelSelector::parse(selector), SelectorError) << selector;
}

TEST(FieldSelector, SupportsThePerResourceFields) {
    auto event = boost::json::parse(R"({"metadata":{"name":"e"},"involvedObject":{"kind":"Pod","name":"web"},"type":"Warning"})").as_object();
    EXPECT_TRUE(FieldSelector::parse("involvedObject.kind=Pod,type!=Normal", "", "events").matches(event));
    EXPECT_FALSE(FieldSelector::parse("involvedObject.name==db", "", "events").matches(event));
    // The set of fields depends on the resource: type can be selected for events but not for pods.
    // The next selector names a real pod field and fails because it has no operator.
    EXPECT_THROW(FieldSelector::parse("type=Warning", "", "pods"), SelectorError);
    EXPECT_THROW(FieldSelector::parse("spec.nodeName", "", "pods"), SelectorError);
}

TEST(FieldSelector, ReadsEscapedValuesAsTheApiServerDoes) {
    // After JSON unescaping the name ends in a single backslash. In the selector the characters =,
    // comma and backslash need a backslash before them, while ? and # do not, and the one bare
    // comma separates the two requirements.
    auto event = boost::json::parse(R"({"involvedObject":{"kind":"Widget","name":"web?x=1,y#z\\"}})").as_object();
    EXPECT_TRUE(FieldSelector::parse(R"(involvedObject.name=web?x\=1\,y#z\\,involvedObject.kind=Widget)", "", "events")
                    .matches(event));
    // The unescaped value web?x=1 is only the beginning of the name, and values must be equal as a
    // whole.
    EXPECT_FALSE(FieldSelector::parse(R"(involvedObject.name=web?x\=1)", "", "events").matches(event));
    // A second bare =, a backslash before an ordinary character and a backslash at the end are
    // errors, not literal text.
    for (const char* selector : {R"(involvedObject.name=a=b)", R"(involvedObject.name=a\b)", R"(involvedObject.name=a\)"})
        EXPECT_THROW(FieldSelector::parse(selector, "", "events"), SelectorError) << selector;
}

boost::json::value j(const char* text) { return boost::json::parse(text); }

TEST(Patch, MergePatchFollowsRfc7386) {
    // A null in the patch removes b, c stays because it is not mentioned, and the array d is
    // replaced, not joined.
    EXPECT_EQ(mergePatch(j(R"({"a":{"b":1,"c":2},"d":[1]})"), j(R"({"a":{"b":null,"e":3},"d":[2]})")),
              j(R"({"a":{"c":2,"e":3},"d":[2]})"));
}

TEST(Patch, StrategicMergeHonoursKeysAndDirectives) {
    // Containers and env entries are matched by name, so x keeps its image and gains B beside A.
    // Finalizers are merged as a set from which the directive removes "a". Tolerations have no
    // merge key, so the new list replaces the old one. None of the $ directives may show up in the
    // result.
    auto original = j(R"({"metadata":{"finalizers":["a"]},"spec":{"containers":[{"name":"x","image":"1","env":[{"name":"A","value":"1"}]}],
                          "tolerations":[{"key":"t"}]}})");
    auto patch = j(R"({"metadata":{"finalizers":["b"],"$deleteFromPrimitiveList/finalizers":["a"]},
                       "spec":{"$setElementOrder/containers":[{"name":"x"}],
                               "containers":[{"name":"x","env":[{"name":"B","value":"2"}]}],"tolerations":[{"key":"u"}]}})");
    EXPECT_EQ(strategicMergePatch(original, patch),
              j(R"({"metadata":{"finalizers":["b"]},"spec":{"containers":[{"name":"x","image":"1","env":[{"name":"A","value":"1"},{"name":"B","value":"2"}]}],
                    "tolerations":[{"key":"u"}]}})"));
    // The replace directive drops the old members a and b instead of merging with them; the delete
    // directive below removes spec itself and leaves its sibling k.
    EXPECT_EQ(strategicMergePatch(j(R"({"spec":{"a":1,"b":2}})"), j(R"({"spec":{"$patch":"replace","c":3}})")),
              j(R"({"spec":{"c":3}})"));
    EXPECT_EQ(strategicMergePatch(j(R"({"spec":{"a":1},"k":2})"), j(R"({"spec":{"$patch":"delete"}})")), j(R"({"k":2})"));
}

TEST(Patch, JsonPatchFollowsRfc6902) {
    auto doc = j(R"({"a":[1,2],"b":{"c":"d"}})");
    // Operations apply in order, each to the result of the one before: the copy reads /e, which
    // exists only because of the move, and the move leaves b as an empty object. The path "/a/-"
    // appends.
    EXPECT_EQ(jsonPatch(doc, j(R"([{"op":"add","path":"/a/-","value":3},{"op":"move","from":"/b/c","path":"/e"},
                                  {"op":"copy","from":"/e","path":"/f"},{"op":"replace","path":"/a/0","value":0}])")),
              j(R"({"a":[0,2,3],"b":{},"e":"d","f":"d"})"));
    EXPECT_THROW(jsonPatch(doc, j(R"([{"op":"remove","path":"/missing"}])")), PatchError);
    EXPECT_THROW(jsonPatch(doc, j(R"([{"op":"replace","path":"/a/5","value":1}])")), PatchError);
    EXPECT_THROW(jsonPatch(doc, j(R"([{"op":"test","path":"/a/0","value":9}])")), PatchError);
    // A patch must be an array of operations, so a lone operation object is refused.
    EXPECT_THROW(jsonPatch(doc, j(R"({"op":"add"})")), PatchError);
}

// A length-delimited field of a protobuf message (short lengths only).
std::string field(int number, const std::string& bytes) {
    // The first byte is the field number shifted by three plus wire type 2, so field(1, "c") gives
    // 0x0a, 0x01, 'c'. Tag and length take one byte each, which limits numbers to 15 and lengths
    // to 127.
    return std::string(1, static_cast<char>(number << 3 | 2)) + static_cast<char>(bytes.size()) + bytes;
}

// Builds the Kubernetes envelope: the magic bytes, then the type in field 1 and the encoded object
// in field 2. The explicit length 4 keeps the null byte of the magic, at which a plain literal
// would end.
std::string envelope(const std::string& apiVersion, const std::string& kind, const std::string& raw) {
    return std::string("k8s\0", 4) + field(1, field(1, apiVersion) + field(2, kind)) + field(2, raw);
}

TEST(Protobuf, ObjectsDecodeIntoTheirJson) {
    // ConfigMap{metadata{name "c", labels{app: web}}, data{mode: fast}, immutable false}: an explicit
    // false of a pointer field stays, an empty namespace does not.
    std::string metadata = field(1, "c") + field(3, "") + field(11, field(1, "app") + field(2, "web"));
    // The last two bytes are field 4 as a varint (0x20 is 4 shifted by three) with the value 0.
    // The explicit length is again needed to keep the zero byte.
    std::string raw = field(1, metadata) + field(2, field(1, "mode") + field(2, "fast")) + std::string("\x20\x00", 2);
    auto decoded = protobuf::decodeObject(envelope("v1", "ConfigMap", raw));
    // Comparing the serialised text also fixes the order of the members, which a comparison of
    // JSON objects would ignore.
    EXPECT_EQ(boost::json::serialize(decoded),
              R"({"kind":"ConfigMap","apiVersion":"v1","metadata":{"name":"c","labels":{"app":"web"}},)"
              R"("data":{"mode":"fast"},"immutable":false})");
    // Deployment{spec{replicas -1}}: an int32 negative is sign-extended to ten bytes.
    std::string replicas = std::string("\x08") + std::string(9, '\xff') + "\x01";
    // Nine 0xff bytes supply 63 set bits and the final 0x01 the 64th, which together read as -1.
    auto deployment = protobuf::decodeObject(envelope("apps/v1", "Deployment", field(2, replicas)));
    EXPECT_EQ(deployment.at("spec").at("replicas").as_int64(), -1);
}

TEST(Protobuf, MalformedBodiesAreRefused) {
    // The truncated case announces 16 bytes and supplies three; its literal is split because "abc"
    // would otherwise be read as more hex digits. A last byte of 0xff promises another that never
    // comes, 0x0b opens a group, and 0x08 marks the ConfigMap's metadata as a varint. The unknown
    // kind is well formed, yet it must raise the same error type.
    const std::vector<std::pair<const char*, std::string>> cases{
        {"no magic", "{}"},
        {"truncated length", std::string("k8s\0", 4) + "\x12\x10" "abc"},
        {"unterminated varint", std::string("k8s\0", 4) + "\x08\xff"},
        {"group wire type", std::string("k8s\0", 4) + "\x0b"},
        {"unknown kind", envelope("v1", "Gadget", "")},
        {"wrong wire type", envelope("v1", "ConfigMap", "\x08\x01")},
    };
    for (const auto& [name, body] : cases) EXPECT_THROW(protobuf::decodeObject(body), protobuf::WireError) << name;
}

}  // namespace
}  // namespace kubetest
