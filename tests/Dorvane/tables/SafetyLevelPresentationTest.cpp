/*
 * Checks the wording and symbols shown for the safety levels, and how the section header and
 * tooltip depend on the context name. The functions are static and hold no state, so the tests
 * compare their results directly.
 */
#include "Dorvane/tables/SafetyLevelPresentation.h"

#include <gtest/gtest.h>

namespace dorvane::tables {
namespace {

TEST(SafetyLevelPresentationTest, EachLevelHasItsTitleSymbolAndExplanation)
{
    EXPECT_EQ(SafetyLevelPresentation::title(SafetyLevel::guarded), "Guarded");
    EXPECT_EQ(SafetyLevelPresentation::symbol(SafetyLevel::guarded), "lock.shield");
    EXPECT_EQ(SafetyLevelPresentation::title(SafetyLevel::relaxed), "Relaxed");
    EXPECT_EQ(SafetyLevelPresentation::symbol(SafetyLevel::relaxed), "lock.open");
    EXPECT_EQ(SafetyLevelPresentation::explanation(SafetyLevel::relaxed),
              "Destructive actions confirm once; Alt-click bypasses the confirm.");
}

TEST(SafetyLevelPresentationTest, WithoutAContextThePickerStandsAloneAndTheTooltipSaysThisContext)
{
    // No header at all is expected here, not an empty string, so the caller can leave the section
    // title out.
    EXPECT_EQ(SafetyLevelPresentation::sectionHeader(std::nullopt), std::nullopt);
    EXPECT_EQ(SafetyLevelPresentation::tooltip(std::nullopt),
              "Safety level for this context. Guarded needs a typed name to delete cluster-scoped or "
              "controller-owning objects.");
    // Slash and colon must come through unchanged, as the context name is shown exactly as given.
    EXPECT_EQ(SafetyLevelPresentation::sectionHeader(std::string("prod/eu:1")), "Context prod/eu:1");
    EXPECT_TRUE(SafetyLevelPresentation::tooltip(std::string("prod/eu:1")).starts_with("Safety level for prod/eu:1. "));
}

} // namespace
} // namespace dorvane::tables
