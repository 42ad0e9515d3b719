/*
 * Pins the shortcut rule: skipping confirmation takes both the relaxed level and the option-click;
 * either alone is not enough.
 */
#include "Dorvane/writes/SafetyPolicy.h"

#include <gtest/gtest.h>

using dorvane::SafetyLevel;

TEST(SafetyLevel, OptionClickSkipsConfirmationOnlyWhenRelaxed)
{
    EXPECT_TRUE(dorvane::allowsOptionClickShortcut(SafetyLevel::relaxed, true));
    EXPECT_FALSE(dorvane::allowsOptionClickShortcut(SafetyLevel::relaxed, false));
    EXPECT_FALSE(dorvane::allowsOptionClickShortcut(SafetyLevel::guarded, true));
}
