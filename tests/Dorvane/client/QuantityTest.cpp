#include "Dorvane/client/Quantity.h"

#include <gtest/gtest.h>

using namespace dorvane::client;

TEST(Quantity, ParsesSuffixesInTableOrder)
{
    struct Case {
        const char* text;
        double value;
    };
    for (auto [text, value] : std::initializer_list<Case>{
             {"250m", 0.25},
             {"1Gi", 1073741824.0},
             {"2", 2.0},
             {"1.5Mi", 1572864.0},
             {"100Ki", 102400.0},
             {"500M", 5e8},
             {"1Ei", 1152921504606846976.0},
             {"2E", 2e18},
             {"1E3", 1000.0},
             {"1e3m", 1.0},
             {"-100m", -0.1},
             {" \t2Gi\t ", 2147483648.0},
             {"\xC2\xA0" "3", 3.0},
             {"\u1680\u205F" "4Ki" "\u3000\u202F", 4096.0},
         }) {
        ASSERT_TRUE(parseQuantity(text).has_value()) << text;
        EXPECT_DOUBLE_EQ(*parseQuantity(text), value) << text;
    }
}

TEST(Quantity, RefusesTextsThatAreNotQuantities)
{
    for (const char* text : {"", "   ", "Ki", "m", "5i", "12x", "abc", "inf", "0x10", "1\n", "nanm"})
        EXPECT_EQ(parseQuantity(text), std::nullopt) << text;
}

TEST(Quantity, FormatsMillicoresAndMebibytes)
{
    EXPECT_EQ(formatMillicores(0.25), "250m");
    EXPECT_EQ(formatMillicores(0.0001), "1m");
    EXPECT_EQ(formatMillicores(0), "0m");
    EXPECT_EQ(formatMillicores(2), "2000m");
    // Beyond what 64 bits of millicores hold the value is printed from the double, never wrapped.
    EXPECT_EQ(formatMillicores(1e17), "100000000000000000000m");
    EXPECT_EQ(formatMillicores(-1e17), "-100000000000000000000m");
    EXPECT_EQ(formatMebibytes(1048575), "0Mi");
    EXPECT_EQ(formatMebibytes(1572864), "1Mi");
    EXPECT_EQ(formatMebibytes(1073741824), "1024Mi");
    // Beyond 2^63 mebibytes too: 1e300 bytes are 9.5367431640625e293 Mi, printed in full.
    const std::string huge = formatMebibytes(1e300);
    EXPECT_EQ(huge.size(), 294u + 2u) << huge;
    EXPECT_EQ(huge.rfind("95367431640625", 0), 0u) << huge;
    EXPECT_EQ(formatMebibytes(-1e300), "-" + huge);
    EXPECT_EQ(formatMebibytes(0x1p83), "9223372036854775808Mi");
}

TEST(Quantity, SummedCoresDoNotGainAMillicoreFromRounding)
{
    // 0.1 + 0.2 is 0.30000000000000004 as doubles; rounding that up must not give 301m.
    const double sum = *parseQuantity("100m") + *parseQuantity("200m");
    EXPECT_EQ(formatMillicores(sum), "300m");
}

TEST(Quantity, NanoQuantitiesAreExact)
{
    struct Case {
        const char* text;
        std::int64_t nanos;
    };
    for (auto [text, nanos] : std::initializer_list<Case>{
             {"100m", 100000000},
             {"250000n", 250000},
             {"1.5", 1500000000},
             {"3u", 3000},
             {"1Ki", 1024000000000},
             {"-100m", -100000000},
             {"0.1n", 1}, // below a billionth rounds up
             {"1e-3", 1000000},
             {"9223372036854775807n", 9223372036854775807},
             {"1.00000000000000000000000000000000G", 1000000000000000000},
             // More digits than 64 bits hold, times a large unit, still gives the exact value.
             {"1234567890123456789012345678e-27G", 1234567890123456790},
             {"0.000000000000000000000000000000000001Gi", 1},
         })
        EXPECT_EQ(parseNanoQuantity(text), nanos) << text;
    // Values that do not fit, found before any product could overflow (the test build traps that).
    for (const char* text : {"1Ei", "9223372036854775808n", "1000000000000000000000G",
                             "99999999999999999999999999999Gi", "1e400m", "abc"})
        EXPECT_EQ(parseNanoQuantity(text), std::nullopt) << text;

    std::int64_t total = 0;
    for (const char* usage : {"100m", "200m", "33333333n"})
        total += *parseNanoQuantity(usage);
    EXPECT_EQ(formatMillicoresFromNano(total), "334m");
    EXPECT_EQ(formatMillicoresFromNano(300000000), "300m");
    EXPECT_EQ(formatMillicoresFromNano(-1500000), "-1m");
}
