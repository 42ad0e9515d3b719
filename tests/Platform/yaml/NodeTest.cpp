#include "Platform/yaml/Node.h"

#include "Platform/yaml/Reader.h"
#include "Platform/yaml/YamlError.h"

#include <gtest/gtest.h>

using dorvane::yaml::Node;
using dorvane::yaml::NodeKind;
using dorvane::yaml::ScalarStyle;
using dorvane::yaml::YamlError;

namespace {

Node read(const char* text) { return *dorvane::yaml::readDocument(text); }

} // namespace

TEST(YamlNode, FindMatchesScalarKeysExactly)
{
    const Node root = read("Name: upper\nname: lower\n'a/b:c d': odd\nlist: [name]\n");
    EXPECT_EQ(root.find("name")->text(), "lower");
    EXPECT_EQ(root.find("Name")->text(), "upper");
    EXPECT_EQ(root.find("a/b:c d")->text(), "odd");
    EXPECT_EQ(root.find("NAME"), nullptr);
    EXPECT_EQ(root.find("list")->find("name"), nullptr);
    EXPECT_EQ(root.find("name")->find("x"), nullptr);
}

TEST(YamlNode, SetReplacesInPlaceOrAppends)
{
    Node root = read("a: 1\n\"b\": 2\nc: 3\n");
    root.set("b", Node::scalar("", ScalarStyle::doubleQuoted));
    root.set("d", Node::scalar("4"));
    ASSERT_EQ(root.entries().size(), 4u);
    EXPECT_EQ(root.entries()[1].key.text(), "b");
    EXPECT_EQ(root.entries()[1].key.scalarStyle(), ScalarStyle::doubleQuoted);
    EXPECT_EQ(root.entries()[1].value.scalarStyle(), ScalarStyle::doubleQuoted);
    EXPECT_EQ(root.entries()[3].key.text(), "d");
    EXPECT_EQ(root.erase("a"), 1u);
    EXPECT_EQ(root.erase("missing"), 0u);
    EXPECT_EQ(root.entries().front().key.text(), "b");
}

TEST(YamlNode, EditingASequenceKeepsItsStyleAndTag)
{
    Node root = read("contexts: !list\n- name: a\n- name: b\n- name: a\n");
    auto& items = root.find("contexts")->items();
    std::erase_if(items, [](const Node& item) { return item.find("name")->text() == "a"; });
    EXPECT_EQ(root.find("contexts")->items().size(), 1u);
    EXPECT_EQ(root.find("contexts")->tag(), "!list");
}

struct WrongKindCase {
    const char* name;
    NodeKind expected;
    const char* sentence;
};

void PrintTo(const WrongKindCase& c, std::ostream* out) { *out << c.name; }

class YamlNodeWrongKind : public testing::TestWithParam<WrongKindCase> {};

TEST_P(YamlNodeWrongKind, SaysWhatWasExpectedAndWhere)
{
    const Node root = read("top:\n  list:\n    - 1\n");
    const Node& list = *root.find("top")->find("list");
    try {
        list.expect(GetParam().expected);
        FAIL() << "no error";
    } catch (const YamlError& error) {
        EXPECT_EQ(error.kind(), YamlError::Kind::wrongNodeKind);
        EXPECT_EQ(error.description(), GetParam().sentence);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, YamlNodeWrongKind,
    testing::Values(WrongKindCase{"mapping", NodeKind::mapping,
                                  "Expected a mapping at line 3, column 5, but found a sequence."},
                    WrongKindCase{"scalar", NodeKind::scalar,
                                  "Expected a scalar at line 3, column 5, but found a sequence."}),
    [](const auto& info) { return info.param.name; });

TEST(YamlNode, AccessorsOfAnotherKindThrowAndScalarTextIsNull)
{
    const Node root = read("a: [1]\n");
    EXPECT_THROW(root.text(), YamlError);
    EXPECT_THROW(root.items(), YamlError);
    EXPECT_THROW(root.find("a")->entries(), YamlError);
    EXPECT_THROW(root.find("a")->items().at(0).collectionStyle(), YamlError);
    EXPECT_EQ(root.scalarText(), nullptr);
    EXPECT_EQ(*root.find("a")->items().at(0).scalarText(), "1");
    // A node built in code has no position; the sentence leaves it out.
    try {
        Node::sequence().expect(NodeKind::mapping);
        FAIL() << "no error";
    } catch (const YamlError& error) {
        EXPECT_EQ(error.description(), "Expected a mapping, but found a sequence.");
    }
}

TEST(YamlNode, EqualityComparesContentNotPositions)
{
    EXPECT_EQ(read("a: [1, {b: c}]\n"), read("\n\na:   [1,   {b: c}]\n"));
    EXPECT_NE(read("a: 1\n"), read("a: '1'\n"));
    EXPECT_NE(read("a: 1\nb: 2\n"), read("b: 2\na: 1\n"));
    EXPECT_NE(read("a: [1]\n"), read("a:\n- 1\n"));
    EXPECT_NE(read("a: !x 1\n"), read("a: 1\n"));
}

TEST(YamlNode, NullScalars)
{
    const Node root = read("a:\nb: ~\nc: null\nd: 'null'\ne: !!null ''\nf: NULL\ng: nil\n");
    for (const char* key : {"a", "b", "c", "e", "f"})
        EXPECT_TRUE(root.find(key)->isNull()) << key;
    for (const char* key : {"d", "g"})
        EXPECT_FALSE(root.find(key)->isNull()) << key;
    EXPECT_FALSE(root.isNull());
}
