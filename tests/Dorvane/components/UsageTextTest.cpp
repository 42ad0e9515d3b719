/*
 * Checks how nanocores, bytes and ratios become short texts, including the rounding direction and
 * the inputs that yield a dash or nothing.
 */
#include "Dorvane/components/UsageText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using dorvane::components::UsageText;

TEST(UsageText, Amounts)
{
    EXPECT_EQ(UsageText::millicores(9000000), "9m");
    // CPU rounds up, so one nanocore past 9m gives 10m, while memory is cut: 1.5 MiB gives 1Mi.
    EXPECT_EQ(UsageText::millicores(9000001), "10m");
    EXPECT_EQ(UsageText::millicores(0), "0m");
    EXPECT_EQ(UsageText::mebibytes(1572864), "1Mi");
    EXPECT_EQ(UsageText::mebibytes(1048575), "0Mi");
    EXPECT_EQ(UsageText::mebibytes(std::numeric_limits<double>::infinity()), "\u2014");
    EXPECT_EQ(UsageText::mebibytes(std::nan("")), "\u2014");
    EXPECT_EQ(UsageText::mebibytes(1e300), "\u2014");
}

TEST(UsageText, PercentTruncatesAndNeedsAWhole)
{
    struct Case {
        double part;
        double whole;
        const char* text;
    };
    // 29 of 100 catches a product such as 0.29 * 100, which lands just under 29 in binary and
    // would be cut to 28. 1e300 / 1e-300 overflows to infinity and gives no text.
    const Case cases[] = {
        {0.25, 4, " 6%"}, {29, 100, " 29%"}, {5, 4, " 125%"}, {0, 4, " 0%"}, {3, 0, ""}, {3, -1, ""},
        {1, std::nan(""), ""}, {1e300, 1e-300, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsageText::percent(c.part, c.whole), c.text) << c.part << " of " << c.whole;
    EXPECT_EQ(UsageText::percent(std::int64_t(290000000), std::int64_t(1000000000)), " 29%");
    EXPECT_EQ(UsageText::percent(std::int64_t(1), std::int64_t(0)), "");
    EXPECT_EQ(UsageText::percent(std::numeric_limits<std::int64_t>::max(), std::int64_t(1)), "");
}
