/*
 * Checks how optional label and field selectors are summed up as help text, an active flag and a
 * symbol name, and when there is something to clear. Table rows build their own summary, so no
 * state passes between them.
 */
#include "Dorvane/components/SelectorSummary.h"

#include <gtest/gtest.h>

using dorvane::components::SelectorSummary;

TEST(SelectorSummary, HelpTextAndSymbolNameWhatIsSet)
{
    struct Case {
        std::optional<std::string> label;
        std::optional<std::string> field;
        const char* help;
        bool active;
    };
    // With both selectors set, the label part comes first and two spaces separate it from the
    // field part.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "Label / field selectors", false},
        {"app=web", std::nullopt, "Active: -l app=web", true},
        {std::nullopt, "status.phase=Running", "Active: --field-selector status.phase=Running", true},
        {"app=web", "status.phase=Running", "Active: -l app=web  --field-selector status.phase=Running", true},
    };
    for (const auto& c : cases) {
        const SelectorSummary summary{c.label, c.field};
        EXPECT_EQ(summary.helpText(), c.help);
        EXPECT_EQ(summary.active(), c.active) << c.help;
        EXPECT_EQ(summary.symbolName(), c.active ? "line.3.horizontal.decrease.circle.fill"
                                                 : "line.3.horizontal.decrease.circle");
    }
}

TEST(SelectorSummary, ClearIsDisabledOnlyWhenThereIsNothingToClear)
{
    EXPECT_FALSE(SelectorSummary::canClear("", "", false));
    EXPECT_TRUE(SelectorSummary::canClear("", "", true));
    EXPECT_TRUE(SelectorSummary::canClear("a=b", "", false));
    // A lone space counts as something to clear, so the text is not trimmed before the check.
    EXPECT_TRUE(SelectorSummary::canClear("", " ", false));
}
