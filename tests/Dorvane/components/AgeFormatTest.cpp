#include "Dorvane/components/AgeFormat.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dorvane::components;
namespace kube = dorvane::kube;
using namespace std::chrono_literals;
using std::chrono::nanoseconds;

namespace {

constexpr std::int64_t day = 86400;

kube::Timestamp at(nanoseconds sinceEpoch)
{
    return kube::Timestamp(sinceEpoch);
}

} // namespace

TEST(FormatAge, ChoosesTheFormByTheFirstRuleThatHolds)
{
    struct Case {
        std::int64_t s;
        const char* text;
    };
    for (auto [s, text] : std::initializer_list<Case>{
             {-5, "0s"},
             {0, "0s"},
             {1, "1s"},
             {45, "45s"},
             {59, "59s"},
             {60, "1m"},
             {119, "1m"},
             {3599, "59m"},
             {3600, "1h"},
             {3659, "1h"},
             {3660, "1h1m"},
             {7384, "2h3m"},
             {3 * 3600, "3h"},
             {28799, "7h59m"},
             {28800, "8h"},
             {30000, "8h"},
             {86399, "23h"},
             {86400, "1d"},
             {90000, "1d1h"},
             {2 * day, "2d"},
             {2 * day + 59 * 60, "2d"},
             {691199, "7d23h"},
             {691200, "8d"},
             {31535999, "364d"},
             {31536000, "1y"},
             {366 * day, "1y1d"},
             {400 * day, "1y35d"},
             {730 * day, "2y"},
             {730 * day + 3600, "2y"},
         }) {
        EXPECT_EQ(formatAgeSeconds(s), text) << s;
        EXPECT_EQ(formatAge(at(s * 1s + 1700000000s), at(1700000000s + 2 * s * 1s)), text) << s;
    }
}

TEST(FormatAge, TruncatesFractionsTowardZero)
{
    const kube::Timestamp start = at(1700000000s);
    struct Case {
        nanoseconds interval;
        const char* text;
    };
    for (auto [interval, text] : std::initializer_list<Case>{
             {900ms, "0s"},
             {59999ms, "59s"},
             {59900ms, "59s"},
             {-900ms, "0s"},
             {-59999ms, "0s"},
             {3599999999999ns, "59m"},
         })
        EXPECT_EQ(formatAge(start, start + interval), text) << interval.count();
}

TEST(FormatAge, SpansTheWholeTimestampRangeWithoutOverflow)
{
    // 584 years of nanoseconds do not fit a 64-bit count; the age still comes out in years.
    const std::string age = formatAge(kube::earliestTimestamp, kube::latestTimestamp);
    EXPECT_EQ(age.substr(0, 4), "584y") << age;
    EXPECT_EQ(formatAge(kube::latestTimestamp, kube::earliestTimestamp), "0s");
}

TEST(ParseAgeSeconds, ReadsCompactAges)
{
    struct Case {
        const char* text;
        double seconds;
    };
    for (auto [text, seconds] : std::initializer_list<Case>{
             {"45s", 45},
             {"5m", 300},
             {"1m", 60},
             {"2h3m", 7380},
             {"10m5s", 605},
             {"3d4h", 3 * 86400 + 4 * 3600},
             {"1y2d", 367 * 86400},
             {"4h4h", 28800},
             {"5s1m", 65},
             {"007s", 7},
             {"0s", 0},
             {"99999999999999999999s", 1e20},
         }) {
        const auto parsed = parseAgeSeconds(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_DOUBLE_EQ(*parsed, seconds) << text;
    }
}

TEST(ParseAgeSeconds, RefusesTextsThatAreNoAge)
{
    for (const char* text : {"", "5", "12", "5x", "d", "h", "3d 4h", " 3d", "5m3", "1.5h", "3D", "1M", "-5s",
                             "+5s", "\xD9\xA3s" /* Arabic-Indic three */, "\xC2\xBDs" /* one half */, "5s\n"})
        EXPECT_EQ(parseAgeSeconds(text), std::nullopt) << text;
}

TEST(ParseAgeSeconds, ReadsBackEveryFormattedAge)
{
    // Every text the formatter makes parses to the whole seconds it shows, at and around each boundary.
    for (std::int64_t seconds : {std::int64_t{0}, std::int64_t{1}, std::int64_t{59}, std::int64_t{60},
                                 std::int64_t{3599}, std::int64_t{3600}, std::int64_t{3660}, std::int64_t{28799},
                                 std::int64_t{28800}, std::int64_t{86399}, std::int64_t{86400}, std::int64_t{90000},
                                 std::int64_t{691199}, std::int64_t{691200}, std::int64_t{31535999},
                                 std::int64_t{31536000}, 400 * day, 3650 * day + 5 * 3600}) {
        const std::string text = formatAgeSeconds(seconds);
        const auto parsed = parseAgeSeconds(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(formatAgeSeconds(static_cast<std::int64_t>(*parsed)), text) << seconds;
        EXPECT_LE(*parsed, static_cast<double>(seconds)) << text;
    }
}
