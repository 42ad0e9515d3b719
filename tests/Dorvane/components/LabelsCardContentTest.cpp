#include "Dorvane/components/LabelsCardContent.h"

#include <gtest/gtest.h>

using namespace dorvane::components;
using Entries = LabelsCardContent::Entries;
using Pairs = std::vector<LabelsCardContent::Pair>;

namespace {

Entries numbered(const std::string& prefix, int count)
{
    Entries entries;
    for (int i = 0; i < count; ++i)
        entries[prefix + std::to_string(i)] = "value-" + std::to_string(i);
    return entries;
}

std::vector<std::string> keys(const Pairs& pairs)
{
    std::vector<std::string> out;
    for (const auto& pair : pairs)
        out.push_back(pair.first);
    return out;
}

} // namespace

TEST(LabelsCardContent, DrawsNothingWithoutEntries)
{
    const auto content = LabelsCardContent::make({}, {}, "", false);
    EXPECT_FALSE(content.visible);
    EXPECT_FALSE(LabelsCardContent::make({}, {}, "web", true).visible);
}

TEST(LabelsCardContent, OffersTheFilterFromNineEntries)
{
    EXPECT_FALSE(LabelsCardContent::make(numbered("l", 5), numbered("a", 3), "", false).showsFilterRow);
    EXPECT_TRUE(LabelsCardContent::make(numbered("l", 5), numbered("a", 4), "", false).showsFilterRow);
    EXPECT_TRUE(LabelsCardContent::make(numbered("l", 9), {}, "", false).showsFilterRow);
}

TEST(LabelsCardContent, OrdersKeysByCodePointAfterNormalisation)
{
    const Entries labels{{"alpha", "1"}, {"Zeta", "2"}, {"app.kubernetes.io/name", "3"}, {"app", "4"},
                         // "é" spelt decomposed sorts as the composed letter, after "z".
                         {"e\u0301t\u00E9", "5"}, {"zz", "6"}};
    EXPECT_EQ(keys(LabelsCardContent::matching(labels, "")),
              (std::vector<std::string>{"Zeta", "alpha", "app", "app.kubernetes.io/name", "zz", "e\u0301t\u00E9"}));
}

TEST(LabelsCardContent, MatchesByKeyThenByValue)
{
    const Entries labels{{"app", "web-frontend"}, {"webhook", "enabled"}, {"tier", "cache"}, {"team", "payments"}};
    EXPECT_EQ(keys(LabelsCardContent::matching(labels, "web")), (std::vector<std::string>{"app", "webhook"}));
    // In order, not only as a substring, case and the filter's spaces ignored.
    EXPECT_EQ(keys(LabelsCardContent::matching(labels, "W F")), (std::vector<std::string>{"app"}));
    EXPECT_EQ(keys(LabelsCardContent::matching(labels, "pmt")), (std::vector<std::string>{"team"}));
    EXPECT_EQ(keys(LabelsCardContent::matching(labels, "   ")).size(), 4u);
}

TEST(LabelsCardContent, ShapesTheAnnotationsGroupByTheFilter)
{
    const Entries labels{{"app", "web"}, {"tier", "frontend"}};
    const Entries annotations{{"deployment.kubernetes.io/revision", "3"},
                              {"kubectl.kubernetes.io/last-applied-configuration", "{}"},
                              {"checksum/config", "abc123"}};
    struct Case {
        const char* name;
        Entries labels;
        const char* filter;
        bool expanded;
        std::vector<std::string> labelKeys;
        std::optional<std::string> noMatch;
        bool showsAnnotations;
        std::string title;
        bool groupExpanded;
        std::size_t annotationRows;
    };
    const std::vector<Case> cases{
        {"no filter, closed", labels, "", false, {"app", "tier"}, std::nullopt, true, "3 annotations", false, 3},
        {"no filter, opened", labels, "", true, {"app", "tier"}, std::nullopt, true, "3 annotations", true, 3},
        {"matches only annotations, forced open", labels, "revision", false, {}, std::nullopt, true,
         "1 of 3 annotations", true, 1},
        {"matches only labels, no group", labels, "frontend", true, {"tier"}, std::nullopt, false, "", false, 0},
        {"matches nothing", labels, "zzz", false, {}, "No labels or annotations match \u201Czzz\u201D", false, "",
         false, 0},
        {"spaces only match all and force the group open", labels, "  ", false, {"app", "tier"}, std::nullopt, true,
         "3 of 3 annotations", true, 3},
    };
    for (const auto& c : cases) {
        const auto content = LabelsCardContent::make(c.labels, annotations, c.filter, c.expanded);
        EXPECT_TRUE(content.visible) << c.name;
        EXPECT_EQ(keys(content.labelRows), c.labelKeys) << c.name;
        EXPECT_EQ(content.noMatchText, c.noMatch) << c.name;
        EXPECT_EQ(content.showsAnnotations, c.showsAnnotations) << c.name;
        EXPECT_EQ(content.annotationsTitle, c.title) << c.name;
        EXPECT_EQ(content.annotationsExpanded, c.groupExpanded) << c.name;
        EXPECT_EQ(content.annotationRows.size(), c.annotationRows) << c.name;
        EXPECT_EQ(content.showsClearButton, std::string(c.filter).size() > 0) << c.name;
    }
}

TEST(LabelsCardContent, CountsOneAnnotationInThePlural)
{
    const auto content = LabelsCardContent::make({}, {{"note", "x"}}, "", false);
    EXPECT_EQ(content.annotationsTitle, "1 annotations");
    EXPECT_TRUE(content.labelRows.empty());
}

TEST(LabelsCardContent, LabelsOnlyWithAFilterMatchingNothing)
{
    const auto content = LabelsCardContent::make({{"app", "web"}}, {}, "qq", false);
    EXPECT_TRUE(content.labelRows.empty());
    EXPECT_EQ(content.noMatchText, "No labels or annotations match \u201Cqq\u201D");
    EXPECT_FALSE(content.showsAnnotations);
}
