/*
 * Checks that safety levels survive the trip to raw text and back, and that reading is exact:
 * different case, a leading space or empty text gives no level.
 */
#include "Dorvane/session/SafetyLevel.h"

#include <gtest/gtest.h>

using dorvane::SafetyLevel;

TEST(SafetyLevel, RawValuesReadBackExactlyAndNothingElseIsALevel)
{
    for (SafetyLevel level : dorvane::allSafetyLevels)
        EXPECT_EQ(dorvane::safetyLevelFromRaw(dorvane::rawValue(level)), level);
    for (const char* text : {"Relaxed", "GUARDED", "Guarded", " relaxed", "", "strict"})
        EXPECT_EQ(dorvane::safetyLevelFromRaw(text), std::nullopt) << text;
    EXPECT_EQ(dorvane::title(SafetyLevel::relaxed), "Relaxed");
    EXPECT_EQ(dorvane::allSafetyLevels.front(), SafetyLevel::guarded);
}
