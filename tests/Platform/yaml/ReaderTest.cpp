#include "Platform/yaml/Reader.h"

#include "Platform/yaml/YamlError.h"

#include <gtest/gtest.h>

#include <string>

using dorvane::yaml::CollectionStyle;
using dorvane::yaml::Mark;
using dorvane::yaml::Node;
using dorvane::yaml::readDocument;
using dorvane::yaml::ReadOptions;
using dorvane::yaml::ScalarStyle;
using dorvane::yaml::YamlError;

namespace {

Node read(const std::string& text, const ReadOptions& options = {})
{
    auto node = readDocument(text, options);
    EXPECT_TRUE(node.has_value());
    return node ? *node : Node();
}

YamlError readError(const std::string& text, const ReadOptions& options = {})
{
    try {
        readDocument(text, options);
    } catch (const YamlError& error) {
        return error;
    }
    ADD_FAILURE() << "no error for: " << text;
    return YamlError(YamlError::Kind::syntax, {});
}

} // namespace

TEST(YamlReader, KeepsKeyOrderStylesTagsAndPositions)
{
    const Node root = read("zeta: plain\n"
                           "alpha: 'single'\n"
                           "mid: \"double\"\n"
                           "lit: |\n  one\n  two\n"
                           "fold: >\n  a\n  b\n"
                           "tagged: !!str 12\n"
                           "local: !thing x\n"
                           "list: [1, 2]\n"
                           "block:\n- a\n");
    ASSERT_TRUE(root.isMapping());
    const auto& entries = root.entries();
    ASSERT_EQ(entries.size(), 9u);
    std::vector<std::string> keys;
    for (const auto& entry : entries)
        keys.push_back(entry.key.text());
    EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "mid", "lit", "fold", "tagged", "local", "list", "block"}));

    EXPECT_EQ(root.find("zeta")->scalarStyle(), ScalarStyle::plain);
    EXPECT_EQ(root.find("alpha")->scalarStyle(), ScalarStyle::singleQuoted);
    EXPECT_EQ(root.find("alpha")->text(), "single");
    EXPECT_EQ(root.find("mid")->scalarStyle(), ScalarStyle::doubleQuoted);
    EXPECT_EQ(root.find("lit")->scalarStyle(), ScalarStyle::literal);
    EXPECT_EQ(root.find("lit")->text(), "one\ntwo\n");
    EXPECT_EQ(root.find("fold")->scalarStyle(), ScalarStyle::folded);
    EXPECT_EQ(root.find("fold")->text(), "a b\n");
    EXPECT_EQ(root.find("tagged")->tag(), "tag:yaml.org,2002:str");
    EXPECT_EQ(root.find("local")->tag(), "!thing");
    EXPECT_EQ(root.find("zeta")->tag(), "");
    EXPECT_EQ(root.find("list")->collectionStyle(), CollectionStyle::flow);
    EXPECT_EQ(root.find("block")->collectionStyle(), CollectionStyle::block);
    EXPECT_EQ(root.find("block")->items().at(0).text(), "a");

    EXPECT_EQ(root.mark(), (Mark{1, 1}));
    EXPECT_EQ(root.find("mid")->mark(), (Mark{3, 6}));
    EXPECT_EQ(entries[2].key.mark(), (Mark{3, 1}));
    EXPECT_EQ(root.find("list")->items().at(1).mark(), (Mark{12, 11}));
}

TEST(YamlReader, NoDocumentIsEmpty)
{
    for (const char* text : {"", "\n\n", "# only a comment\n   \n# another\n"})
        EXPECT_FALSE(readDocument(text).has_value()) << text;
    EXPECT_FALSE(readDocument(std::string_view()).has_value());
}

TEST(YamlReader, AcceptsOneDocumentWithMarkers)
{
    const Node root = read("# comment\n---\na: 1\n...\n");
    EXPECT_EQ(root.find("a")->text(), "1");
    // A bare document start is a document with a null root.
    EXPECT_TRUE(read("---\n").isNull());
}

struct ErrorCase {
    const char* name;
    std::string text;
    YamlError::Kind kind;
    Mark mark;
    const char* sentence;
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

class YamlReaderErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(YamlReaderErrors, ReportKindPositionAndSentence)
{
    const ErrorCase& c = GetParam();
    const YamlError error = readError(c.text);
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_EQ(error.mark(), c.mark);
    EXPECT_EQ(error.description(), c.sentence);
    EXPECT_STREQ(error.what(), c.sentence);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, YamlReaderErrors,
    testing::Values(
        ErrorCase{"secondDocument", "a: 1\n---\nb: 2\n", YamlError::Kind::multipleDocuments, {2, 1},
                  "The YAML text holds more than one document; the second one starts at line 2, column 1."},
        ErrorCase{"secondDocumentAfterEnd", "a: 1\n...\n--- b\n", YamlError::Kind::multipleDocuments, {3, 1},
                  "The YAML text holds more than one document; the second one starts at line 3, column 1."},
        ErrorCase{"syntaxErrorInSecondDocument", "a: 1\n---\nb: \"open\n", YamlError::Kind::syntax, {4, 1},
                  "The YAML text is not valid at line 4, column 1: found unexpected end of stream "
                  "(while scanning a quoted scalar at line 3, column 4)."},
        ErrorCase{"bareTextAfterEnd", "a: 1\n...\nb: 2\n", YamlError::Kind::syntax, {3, 1},
                  "The YAML text is not valid at line 3, column 1: did not find expected <document start>."},
        ErrorCase{"badIndentation", "a:\n  b: 1\n c: 2\n", YamlError::Kind::syntax, {3, 2},
                  "The YAML text is not valid at line 3, column 2: did not find expected key "
                  "(while parsing a block mapping at line 1, column 1)."},
        ErrorCase{"unclosedQuote", "a: \"open\nb: 2\n", YamlError::Kind::syntax, {3, 1},
                  "The YAML text is not valid at line 3, column 1: found unexpected end of stream "
                  "(while scanning a quoted scalar at line 1, column 4)."},
        ErrorCase{"tab", "a:\n\tb: 1\n", YamlError::Kind::syntax, {2, 1},
                  "The YAML text is not valid at line 2, column 1: found character that cannot start any "
                  "token (while scanning for the next token at line 2, column 1)."},
        ErrorCase{"invalidUtf8", "a: 1\nb: caf\xC3(\n", YamlError::Kind::syntax, {2, 8},
                  "The YAML text is not valid at line 2, column 8: invalid trailing UTF-8 octet."},
        ErrorCase{"duplicateKey", "name: a\nother: 1\nname: b\n", YamlError::Kind::duplicateKey, {3, 1},
                  "The key \u201Cname\u201D appears twice in one mapping at line 3, column 1."},
        ErrorCase{"duplicateQuotedKey", "users:\n- name: a\n  'name': b\n", YamlError::Kind::duplicateKey, {3, 3},
                  "The key \u201Cname\u201D appears twice in one mapping at line 3, column 3."},
        ErrorCase{"unknownAlias", "a: *nowhere\n", YamlError::Kind::unknownAlias, {1, 4},
                  "The alias \u201C*nowhere\u201D at line 1, column 4 refers to no anchor defined before it."},
        ErrorCase{"recursiveAlias", "a: &self\n  b: *self\n", YamlError::Kind::recursiveAlias, {2, 6},
                  "The alias \u201C*self\u201D at line 2, column 6 refers to a node that contains it."},
        ErrorCase{"complexKey", "? [a, b]\n: 1\n", YamlError::Kind::complexKey, {1, 3},
                  "A mapping key at line 1, column 3 is not a scalar; only scalar keys are supported."}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

TEST(YamlReader, DuplicateKeysMayBeAllowed)
{
    ReadOptions options;
    options.allowDuplicateKeys = true;
    const Node root = read("a: 1\na: 2\n", options);
    ASSERT_EQ(root.entries().size(), 2u);
    EXPECT_EQ(root.find("a")->text(), "2") << "the last one wins, as in JSON";
    // The same key in different mappings is no duplicate.
    EXPECT_NO_THROW(readDocument("- name: a\n- name: b\n"));
}

TEST(YamlReader, ResolvesAliasesByCopy)
{
    Node root = read("base: &b\n  x: 1\n  y: [2]\nfirst: *b\nsecond: *b\nword: &w hi\nagain: *w\n");
    EXPECT_EQ(*root.find("first"), *root.find("base"));
    EXPECT_EQ(root.find("again")->text(), "hi");
    EXPECT_EQ(root.find("first")->mark(), (Mark{4, 8}));
    // Copies are independent nodes.
    root.find("first")->set("x", Node::scalar("changed"));
    EXPECT_EQ(root.find("second")->find("x")->text(), "1");
    EXPECT_EQ(root.find("base")->find("x")->text(), "1");
}

TEST(YamlReader, RecordsAnchorsAndWhatAliasesCopied)
{
    const Node root = read("base: &b\n  x: &inner 1\nfirst: *b\nword: &w hi\nagain: *w\nplain: 2\n");
    EXPECT_EQ(root.find("base")->anchor(), "b");
    EXPECT_EQ(root.find("base")->aliasOf(), "");
    EXPECT_EQ(root.find("word")->anchor(), "w");
    EXPECT_EQ(root.find("first")->anchor(), "");
    EXPECT_EQ(root.find("first")->aliasOf(), "b");
    EXPECT_EQ(root.find("first")->find("x")->anchor(), "inner");
    EXPECT_EQ(root.find("again")->aliasOf(), "w");
    EXPECT_EQ(root.find("plain")->anchor(), "");
    EXPECT_EQ(root.find("plain")->aliasOf(), "");
}

TEST(YamlReader, StopsExponentialAliasExpansion)
{
    // Nine levels of ten aliases each would unfold into a billion nodes.
    std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int level = 1; level <= 9; ++level) {
        const std::string previous = "*a" + std::to_string(level - 1);
        text += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
        for (int i = 0; i < 10; ++i)
            text += (i ? ", " : "") + previous;
        text += "]\n";
    }
    const YamlError error = readError(text);
    EXPECT_EQ(error.kind(), YamlError::Kind::aliasLimit);
    EXPECT_EQ(error.description().rfind("The aliases of the YAML text expand to more than 100000 nodes at line ", 0), 0u)
        << error.description();
}

TEST(YamlReader, AliasBudgetIsConfigurable)
{
    ReadOptions options;
    options.aliasNodeBudget = 10;
    EXPECT_EQ(readError("a: &a [1, 2, 3]\nb: *a\nc: *a\n", options).kind(), YamlError::Kind::aliasLimit);
    options.aliasNodeBudget = 12;
    EXPECT_NO_THROW(readDocument("a: &a [1, 2, 3]\nb: *a\nc: *a\n", options));
}

TEST(YamlReader, StopsALongScalarAliasedManyTimes)
{
    std::string text = "big: &big " + std::string(1 << 20, 'x') + "\nlist: [";
    for (int i = 0; i < 100; ++i)
        text += "*big, ";
    text += "end]\n";
    const YamlError error = readError(text);
    EXPECT_EQ(error.kind(), YamlError::Kind::aliasLimit);
    EXPECT_EQ(error.description().rfind("The aliases of the YAML text expand to more than 67108864 bytes of text at line 2", 0), 0u)
        << error.description();
}

TEST(YamlReader, StopsDeepNesting)
{
    ReadOptions options;
    options.maxDepth = 512;
    EXPECT_NO_THROW(readDocument(std::string(511, '[') + std::string(511, ']'), options));
    const YamlError error = readError(std::string(100'000, '['), options);
    EXPECT_EQ(error.kind(), YamlError::Kind::nestingLimit);
    EXPECT_EQ(error.description(), "The YAML text nests deeper than 512 levels at line 1, column 513.");
}

TEST(YamlReader, CountsTheNestingOfWhatAnAliasCopies)
{
    // An anchor 255 collections deep, aliased below k more: the copy nests 1 + k + 255 deep.
    auto text = [](int k) {
        return "a: &a " + std::string(255, '[') + std::string(255, ']') + "\nb: " + std::string(k, '[') + "*a" +
               std::string(k, ']') + "\n";
    };
    ReadOptions options;
    options.maxDepth = 512;
    EXPECT_EQ(read(text(256), options).find("b")->items().size(), 1u);
    const YamlError error = readError(text(257), options);
    EXPECT_EQ(error.kind(), YamlError::Kind::nestingLimit);
    EXPECT_EQ(error.description(), "The YAML text nests deeper than 512 levels at line 2, column 261.");
}

TEST(YamlReader, RefusesAChainOfDeepAliasesThatWouldNestWithoutBound)
{
    // Each link nests the one before it 400 levels further down: a few KB of text, a tree
    // thousands of levels deep that would overflow the stack of whatever walks it.
    std::string text = "a0: &a0 " + std::string(400, '[') + std::string(400, ']') + "\n";
    for (int link = 1; link <= 20; ++link)
        text += "a" + std::to_string(link) + ": &a" + std::to_string(link) + " " + std::string(400, '[') + "*a" +
                std::to_string(link - 1) + std::string(400, ']') + "\n";
    const YamlError error = readError(text);
    EXPECT_EQ(error.kind(), YamlError::Kind::nestingLimit);
    EXPECT_EQ(error.description(), "The YAML text nests deeper than 512 levels at line 2, column 409.");
}

TEST(YamlReader, KeepsTextExactly)
{
    const Node root = read("plain: caf\xC3\xA9 \xE2\x82\xAC\n"
                           "escaped: \"tab\\there\\u00e9\"\n"
                           "empty: ''\n"
                           "none:\n"
                           "spaces: '  padded  '\n");
    EXPECT_EQ(root.find("plain")->text(), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(root.find("escaped")->text(), "tab\there\xC3\xA9");
    EXPECT_EQ(root.find("empty")->text(), "");
    EXPECT_FALSE(root.find("empty")->isNull());
    EXPECT_TRUE(root.find("none")->isNull());
    EXPECT_EQ(root.find("spaces")->text(), "  padded  ");
}
