/*
 * Checks that a substring search ignoring case folds both texts by Unicode rules, not just for
 * ASCII letters.
 */
#include "Dorvane/components/UnicodeText.h"

#include <gtest/gtest.h>

namespace dorvane::components {
namespace {

TEST(UnicodeTextTest, ContainsIgnoringCaseFoldsBothTexts)
{
    struct Case {
        const char* text;
        const char* part;
        bool held;
    };
    // Folding may change the length, as sharp s matches SS, and final sigma equals the ordinary
    // one. Accents still count, and an empty part is found.
    const Case cases[] = {
        {"Back-off restarting", "BACK-OFF", true}, {"Back-off", "", true},
        {"web-0 shop", " shop", true},             {"shop", " shop", false},
        {"Stra\u00dfe", "STRASSE", true},          {"\u03a3\u0391\u03a3", "\u03c3\u03b1\u03c2", true},
        {"caf\u00e9", "CAF\u00c9", true},          {"cafe", "caf\u00e9", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(containsIgnoringCase(c.text, c.part), c.held) << c.text << " / " << c.part;
}

} // namespace
} // namespace dorvane::components
