#include "Platform/yaml/Writer.h"

#include "Platform/yaml/Reader.h"
#include "Platform/yaml/YamlError.h"

#include <gtest/gtest.h>

using dorvane::yaml::Node;
using dorvane::yaml::readDocument;
using dorvane::yaml::ScalarStyle;
using dorvane::yaml::WriteOptions;
using dorvane::yaml::writeDocument;
using dorvane::yaml::YamlError;

namespace {

std::string rewrite(const std::string& text, const WriteOptions& options = {})
{
    return writeDocument(*readDocument(text), options);
}

} // namespace

TEST(YamlWriter, WritesBlockStyleWithTwoSpaceIndentAndNoMarkers)
{
    EXPECT_EQ(rewrite("# comment\n---\nb:\n    c: 1\n    d:\n        - x\n        - y: 2\n          z: 3\na: []\ne: {}\n...\n"),
              "b:\n"
              "  c: 1\n"
              "  d:\n"
              "  - x\n"
              "  - y: 2\n"
              "    z: 3\n"
              "a: []\n"
              "e: {}\n");
}

TEST(YamlWriter, KeepsRecordedScalarAndFlowStyles)
{
    EXPECT_EQ(rewrite("a: 'single'\nb: \"double\"\nc: |\n  line one\n  line two\nd: >\n  folded text\ne: [1, 2]\nf: plain\n"),
              "a: 'single'\n"
              "b: \"double\"\n"
              "c: |\n"
              "  line one\n"
              "  line two\n"
              "d: >\n"
              "  folded text\n"
              "e: [1, 2]\n"
              "f: plain\n");
}

TEST(YamlWriter, ClearedCurrentContextReadsAsTwoDoubleQuotes)
{
    Node root = *readDocument("current-context: prod\nkind: Config\n");
    root.set("current-context", Node::scalar("", ScalarStyle::doubleQuoted));
    EXPECT_EQ(writeDocument(root), "current-context: \"\"\nkind: Config\n");
}

TEST(YamlWriter, NeverFoldsLongScalarsByDefault)
{
    const std::string longWords(300, 'w');
    const std::string text = "data: " + longWords + " and more words " + longWords + "\n";
    EXPECT_EQ(rewrite(text), text);
    WriteOptions folded;
    folded.width = 80;
    EXPECT_NE(rewrite(text, folded), text);
    EXPECT_EQ(readDocument(rewrite(text, folded))->find("data")->text(), readDocument(text)->find("data")->text());
}

TEST(YamlWriter, WritesUnicodeAsIsOrEscaped)
{
    const std::string text = "name: caf\xC3\xA9 \xE2\x82\xAC\n";
    EXPECT_EQ(rewrite(text), text);
    WriteOptions ascii;
    ascii.unicode = false;
    EXPECT_EQ(rewrite(text, ascii), "name: \"caf\\xE9 \\u20AC\"\n");
}

TEST(YamlWriter, KeepsEveryTagOnScalarsSequencesAndMappings)
{
    // Dropping a tag changed what a node reads as: "!!str 12" came back as the number 12, and
    // "namespace: !x" as an empty namespace.
    for (const char* text : {"a: !!str 12\nb: !!str word\nc: !custom x\nd: !!int 3\n",
                             "namespace: !x\n",
                             "quoted: !!str 'true'\nliteral: !note |\n  line\n",
                             "list: !ordered\n- !!str 1\n- !x {k: v}\n",
                             "map: !!map\n  k: !!null\nflow: !set [a]\n",
                             "full: !<tag:example.com,2000:app/thing> v\n",
                             "!root\nk: v\n"})
        EXPECT_EQ(rewrite(text), text);
}

TEST(YamlWriter, FallsBackWhereAStyleCannotHoldTheText)
{
    Node root = Node::mapping();
    root.set("lead", Node::scalar("- dash", ScalarStyle::plain));
    root.set("hash", Node::scalar("a #b", ScalarStyle::plain));
    root.set("trailing", Node::scalar("line \nnext", ScalarStyle::literal));
    root.set("lines", Node::scalar("one\ntwo"));
    const std::string text = writeDocument(root);
    EXPECT_EQ(text, "lead: '- dash'\nhash: 'a #b'\ntrailing: \"line \\nnext\"\nlines: 'one\n\n  two'\n");
    const Node back = *readDocument(text);
    for (const char* key : {"lead", "hash", "trailing", "lines"})
        EXPECT_EQ(back.find(key)->text(), root.find(key)->text()) << key;
}

TEST(YamlWriter, RejectsInvalidUtf8WithoutPartialText)
{
    Node root = Node::mapping();
    root.set("bad", Node::scalar("caf\xC3("));
    try {
        writeDocument(root);
        FAIL() << "no error";
    } catch (const YamlError& error) {
        EXPECT_EQ(error.kind(), YamlError::Kind::emit);
        EXPECT_EQ(error.description(), "The YAML text could not be written: a scalar is not valid UTF-8.");
    }
}

TEST(YamlWriter, WritesAScalarRoot)
{
    EXPECT_EQ(writeDocument(Node::scalar("hello")), "hello\n");
}
