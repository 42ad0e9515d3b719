#include "tests/support/FieldSelector.h"
#include "tests/support/LabelSelector.h"
#include "tests/support/Patch.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace kubetest {
namespace {

TEST(LabelSelector, MatchesTheFullSyntax) {
    auto labels = boost::json::parse(R"({"app":"web","tier":"front","rank":"5"})").as_object();
    struct Case {
        const char* selector;
        bool matches;
    };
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
    for (const char* selector : {"app in (", "app in ()", "=x", "app=(x)", "-app=x", "app=x y", "a>b", "app notin x", "app,,"})
        EXPECT_THROW(LabelSelector::parse(selector), SelectorError) << selector;
}

TEST(FieldSelector, SupportsThePerResourceFields) {
    auto event = boost::json::parse(R"({"metadata":{"name":"e"},"involvedObject":{"kind":"Pod","name":"web"},"type":"Warning"})").as_object();
    EXPECT_TRUE(FieldSelector::parse("involvedObject.kind=Pod,type!=Normal", "", "events").matches(event));
    EXPECT_FALSE(FieldSelector::parse("involvedObject.name==db", "", "events").matches(event));
    EXPECT_THROW(FieldSelector::parse("type=Warning", "", "pods"), SelectorError);
    EXPECT_THROW(FieldSelector::parse("spec.nodeName", "", "pods"), SelectorError);
}

boost::json::value j(const char* text) { return boost::json::parse(text); }

TEST(Patch, MergePatchFollowsRfc7386) {
    EXPECT_EQ(mergePatch(j(R"({"a":{"b":1,"c":2},"d":[1]})"), j(R"({"a":{"b":null,"e":3},"d":[2]})")),
              j(R"({"a":{"c":2,"e":3},"d":[2]})"));
}

TEST(Patch, StrategicMergeHonoursKeysAndDirectives) {
    auto original = j(R"({"metadata":{"finalizers":["a"]},"spec":{"containers":[{"name":"x","image":"1","env":[{"name":"A","value":"1"}]}],
                          "tolerations":[{"key":"t"}]}})");
    auto patch = j(R"({"metadata":{"finalizers":["b"],"$deleteFromPrimitiveList/finalizers":["a"]},
                       "spec":{"$setElementOrder/containers":[{"name":"x"}],
                               "containers":[{"name":"x","env":[{"name":"B","value":"2"}]}],"tolerations":[{"key":"u"}]}})");
    EXPECT_EQ(strategicMergePatch(original, patch),
              j(R"({"metadata":{"finalizers":["b"]},"spec":{"containers":[{"name":"x","image":"1","env":[{"name":"A","value":"1"},{"name":"B","value":"2"}]}],
                    "tolerations":[{"key":"u"}]}})"));
    EXPECT_EQ(strategicMergePatch(j(R"({"spec":{"a":1,"b":2}})"), j(R"({"spec":{"$patch":"replace","c":3}})")),
              j(R"({"spec":{"c":3}})"));
    EXPECT_EQ(strategicMergePatch(j(R"({"spec":{"a":1},"k":2})"), j(R"({"spec":{"$patch":"delete"}})")), j(R"({"k":2})"));
}

TEST(Patch, JsonPatchFollowsRfc6902) {
    auto doc = j(R"({"a":[1,2],"b":{"c":"d"}})");
    EXPECT_EQ(jsonPatch(doc, j(R"([{"op":"add","path":"/a/-","value":3},{"op":"move","from":"/b/c","path":"/e"},
                                  {"op":"copy","from":"/e","path":"/f"},{"op":"replace","path":"/a/0","value":0}])")),
              j(R"({"a":[0,2,3],"b":{},"e":"d","f":"d"})"));
    EXPECT_THROW(jsonPatch(doc, j(R"([{"op":"remove","path":"/missing"}])")), PatchError);
    EXPECT_THROW(jsonPatch(doc, j(R"([{"op":"replace","path":"/a/5","value":1}])")), PatchError);
    EXPECT_THROW(jsonPatch(doc, j(R"([{"op":"test","path":"/a/0","value":9}])")), PatchError);
    EXPECT_THROW(jsonPatch(doc, j(R"({"op":"add"})")), PatchError);
}

}  // namespace
}  // namespace kubetest
