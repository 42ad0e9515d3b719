#include "Platform/kube/Iso8601.h"

#include <gtest/gtest.h>

namespace dorvane::kube {
namespace {

using namespace std::chrono;

Timestamp at(int y, unsigned m, unsigned d, int hh, int mm, int ss, long long ns = 0)
{
    return Timestamp(sys_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm) + seconds(ss) + nanoseconds(ns));
}

TEST(Iso8601Test, ReadsWholeAndFractionalSecondsAndOffsets)
{
    const std::pair<const char*, Timestamp> cases[] = {
        {"2024-02-29T23:59:59Z", at(2024, 2, 29, 23, 59, 59)},
        {"2024-01-02T03:04:05.5Z", at(2024, 1, 2, 3, 4, 5, 500'000'000)},
        {"2024-01-02T03:04:05.123456789Z", at(2024, 1, 2, 3, 4, 5, 123'456'789)},
        {"2024-01-02T03:04:05.000001Z", at(2024, 1, 2, 3, 4, 5, 1'000)},
        {"2018-03-05T17:30:20-08:00", at(2018, 3, 6, 1, 30, 20)},
        {"2018-03-05T17:30:20+0130", at(2018, 3, 5, 16, 0, 20)},
        {"1970-01-01T00:00:00Z", Timestamp{}},
    };
    for (const auto& [text, expected] : cases) {
        const auto parsed = parseIso8601(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, expected) << text;
    }
}

TEST(Iso8601Test, RefusesJunkAndFieldsOutOfRange)
{
    for (const char* text : {"", "2024-01-02", "2024-01-02T03:04:05", "2024-01-02 03:04:05Z", "2024-01-02t03:04:05z",
                             "2024-13-01T00:00:00Z", "2023-02-29T00:00:00Z", "2024-01-02T24:00:00Z",
                             "2024-01-02T23:60:00Z", "2024-01-02T23:59:60Z", "2024-01-02T03:04:05.Z",
                             "2024-01-02T03:04:05.1234567891Z", "2024-01-02T03:04:05Z ", " 2024-01-02T03:04:05Z",
                             "2024-01-02T03:04:05+1", "2024-01-02T03:04:05+25:00", "24-01-02T03:04:05Z",
                             "2024-1-02T03:04:05Z", "yesterday"})
        EXPECT_FALSE(parseIso8601(text).has_value()) << text;
}

TEST(Iso8601Test, InstantsBeyondATimestampReadAsTheNearerEndInOrder)
{
    EXPECT_EQ(formatIso8601(earliestTimestamp), "1677-09-21T00:12:44Z");
    EXPECT_EQ(formatIso8601(latestTimestamp), "2262-04-11T23:47:16Z");
    const std::pair<const char*, Timestamp> cases[] = {
        {"0001-01-01T00:00:00Z", earliestTimestamp}, // Go's zero time
        {"0000-01-01T00:00:00+23:59", earliestTimestamp},
        {"1677-09-21T00:12:43.999Z", earliestTimestamp},
        {"1677-09-21T00:12:44.25Z", earliestTimestamp + milliseconds(250)},
        {"2262-04-11T23:47:15.5Z", latestTimestamp - milliseconds(500)},
        {"2262-04-11T23:47:16.9Z", latestTimestamp},
        {"9999-12-31T23:59:59.999999999Z", latestTimestamp},
        {"9999-12-31T23:59:59-23:59", latestTimestamp},
    };
    for (const auto& [text, expected] : cases) {
        const auto parsed = parseIso8601(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, expected) << text;
    }
    // Far instants keep their order around the ones in range (before, they wrapped round).
    EXPECT_LT(*parseIso8601("0001-01-01T00:00:00Z"), *parseIso8601("1970-01-01T00:00:00Z"));
    EXPECT_GT(*parseIso8601("9999-01-01T00:00:00Z"), *parseIso8601("2262-01-01T00:00:00Z"));
    EXPECT_EQ(formatIso8601(earliestTimestamp + nanoseconds(1)), "1677-09-21T00:12:44.000000001Z");
    EXPECT_EQ(formatIso8601(Timestamp::min()), "1677-09-21T00:12:43.145224192Z");
}

TEST(Iso8601Test, FormatsInUtcWithTheFractionItHas)
{
    EXPECT_EQ(formatIso8601(at(2024, 1, 2, 3, 4, 5)), "2024-01-02T03:04:05Z");
    EXPECT_EQ(formatIso8601(at(2024, 1, 2, 3, 4, 5, 120'000'000)), "2024-01-02T03:04:05.12Z");
    EXPECT_EQ(parseIso8601(formatIso8601(at(1999, 12, 31, 23, 59, 59, 7))), at(1999, 12, 31, 23, 59, 59, 7));
}

} // namespace
} // namespace dorvane::kube
