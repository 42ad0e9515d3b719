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

TEST(Iso8601Test, FormatsInUtcWithTheFractionItHas)
{
    EXPECT_EQ(formatIso8601(at(2024, 1, 2, 3, 4, 5)), "2024-01-02T03:04:05Z");
    EXPECT_EQ(formatIso8601(at(2024, 1, 2, 3, 4, 5, 120'000'000)), "2024-01-02T03:04:05.12Z");
    EXPECT_EQ(parseIso8601(formatIso8601(at(1999, 12, 31, 23, 59, 59, 7))), at(1999, 12, 31, 23, 59, 59, 7));
}

} // namespace
} // namespace dorvane::kube
