#include "Dorvane/yaml/YAMLReapply.h"

#include "Platform/yaml/YamlError.h"

#include <gtest/gtest.h>

using dorvane::editing::YAMLReapply;
using Kind = YAMLReapply::InvalidDraft::Kind;

namespace {

struct RefusalCase {
    const char* name;
    const char* draft;
    const char* version;
    Kind kind;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class YAMLReapplyRefusals : public testing::TestWithParam<RefusalCase> {};

} // namespace

TEST_P(YAMLReapplyRefusals, NameTheReason)
{
    const RefusalCase& c = GetParam();
    try {
        YAMLReapply::apply(c.draft, c.version);
        FAIL() << "applied";
    } catch (const YAMLReapply::InvalidDraft& error) {
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.description(), YAMLReapply::InvalidDraft::descriptionOf(c.kind));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, YAMLReapplyRefusals,
    testing::Values(
        RefusalCase{"emptyVersion", "metadata: {}\n", "", Kind::emptyVersion},
        RefusalCase{"blankVersionBeforeReading", "a: [", " \n\t\u2028", Kind::emptyVersion},
        RefusalCase{"twoDocuments", "metadata: {}\n---\nmetadata: {}\n", "1", Kind::documentCount},
        RefusalCase{"empty", "", "1", Kind::documentCount},
        RefusalCase{"onlyComments", "# nothing\n", "1", Kind::documentCount},
        RefusalCase{"sequenceRoot", "- metadata: {}\n", "1", Kind::metadata},
        RefusalCase{"scalarRoot", "text\n", "1", Kind::metadata},
        RefusalCase{"noMetadata", "kind: Pod\n", "1", Kind::metadata},
        RefusalCase{"nullMetadata", "metadata:\n", "1", Kind::metadata},
        RefusalCase{"stringMetadata", "metadata: x\n", "1", Kind::metadata},
        RefusalCase{"aliasMetadata", "base: &m {name: a}\nmetadata: *m\n", "1", Kind::metadata},
        RefusalCase{"mergeKeyAtRoot", "base: &b {a: 1}\n<<: *b\nmetadata: {name: a}\n", "1", Kind::ambiguousMapping},
        RefusalCase{"duplicateMetadataKeys", "metadata:\n  name: a\n  'name': b\n", "1", Kind::ambiguousMapping},
        RefusalCase{"duplicateRootKeys", "metadata: {}\nmetadata: {}\n", "1", Kind::ambiguousMapping},
        RefusalCase{"anchoredRoot", "&r\nmetadata: {name: a}\n", "1", Kind::ambiguousMapping},
        RefusalCase{"anchoredMetadata", "metadata: &m\n  name: a\n", "1", Kind::ambiguousMapping},
        RefusalCase{"anchoredVersion", "metadata:\n  resourceVersion: &v '5'\nother: *v\n", "1", Kind::ambiguousMapping},
        RefusalCase{"aliasVersion", "v: &v '5'\nmetadata:\n  resourceVersion: *v\n", "1", Kind::ambiguousMapping},
        RefusalCase{"aliasKeyInMetadata", "k: &k name\nmetadata:\n  *k : a\n", "1", Kind::ambiguousMapping}));

TEST(YAMLReapply, ReplacesOnlyTheResourceVersion)
{
    const std::string draft = "# my comment\nkind: Deployment\nmetadata:\n  resourceVersion: \"41\"\n  name: web\n"
                              "  labels: {tier: &t front}\nspec:\n  replicas: 3\n  dup: 1\n";
    EXPECT_EQ(YAMLReapply::apply(draft, "987"),
              "kind: Deployment\nmetadata:\n  resourceVersion: '987'\n  name: web\n  labels: {tier: front}\n"
              "spec:\n  replicas: 3\n  dup: 1\n");
}

TEST(YAMLReapply, QuotesOnlyVersionsThatWouldReadAsAnotherType)
{
    struct Case {
        const char* version;
        const char* written;
    };
    const Case cases[] = {{"987", "'987'"}, {"abc123", "abc123"}, {"1.5", "'1.5'"}, {"true", "'true'"},
                          {"2024-01-02", "'2024-01-02'"}, {" 12 ", "' 12 '"}};
    for (const Case& c : cases)
        EXPECT_EQ(YAMLReapply::apply("metadata:\n  name: a\n  resourceVersion: 1\n", c.version),
                  std::string("metadata:\n  name: a\n  resourceVersion: ") + c.written + "\n")
            << c.version;
}

TEST(YAMLReapply, AppendsAMissingVersionAndAllowsAmbiguityOutsideMetadata)
{
    EXPECT_EQ(YAMLReapply::apply("metadata:\n  name: a\nspec: {x: 1, x: 2}\n", "v7"),
              "metadata:\n  name: a\n  resourceVersion: v7\nspec: {x: 1, x: 2}\n");
    // An anchor on another metadata entry is not the version's.
    EXPECT_EQ(YAMLReapply::apply("metadata:\n  name: &n a\n  resourceVersion: '1'\n", "2"),
              "metadata:\n  name: a\n  resourceVersion: '2'\n");
}

TEST(YAMLReapply, PassesTheReadersErrorsOn)
{
    // A broken second document is reported as its own error, not as a count.
    EXPECT_THROW(YAMLReapply::apply("metadata: {}\n---\nmetadata: [\n", "1"), dorvane::yaml::YamlError);
    EXPECT_THROW(YAMLReapply::apply("metadata: {name: a\n", "1"), dorvane::yaml::YamlError);
}
