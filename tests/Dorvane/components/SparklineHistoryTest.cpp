/*
 * Exercises the history behind a sparkline: adding timed samples, dropping the oldest past the
 * limit, scaling, texts and chart coordinates. The tests mostly feed it through point(), which
 * turns a second offset, millicores and mebibytes into a stored sample timed by at(). The fixture
 * switches the process to UTC before a test body runs and puts the former zone back afterwards,
 * because the expected texts contain a local clock time.
 */
#include "Dorvane/components/SparklineHistory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using dorvane::MetricsSample;
using dorvane::components::SparklineHistory;
using Metric = SparklineHistory::Metric;
using namespace std::chrono_literals;

namespace {

// 10:15:00 UTC on a fixed day, and `seconds` after it.
dorvane::kube::Timestamp at(int seconds)
{
    return dorvane::kube::Timestamp(std::chrono::sys_days(std::chrono::year(2026) / 12 / 15).time_since_epoch() +
                                    10h + 15min + std::chrono::seconds(seconds));
}

SparklineHistory::Point point(int seconds, std::int64_t millicores, double mebibytes = 0)
{
    // One millicore is 1000000 nanocores and one mebibyte 1048576 bytes, so point(0, 250, 100)
    // holds 250000000 and 104857600.
    return {at(seconds), MetricsSample{millicores * 1000000, mebibytes * 1048576}};
}

// Short times are local; the texts below are written for UTC.
class SparklineHistoryTest : public testing::Test {
protected:
    SparklineHistoryTest()
    {
        // Copied into a string before setenv, which may invalidate the pointer getenv returned.
        if (const char* zone = std::getenv("TZ"))
            previous_ = zone;
        setenv("TZ", "UTC", 1);
        // Makes the C library reread TZ; changing the variable alone need not affect later local
        // time conversions.
        tzset();
    }
    ~SparklineHistoryTest() override
    {
        // A variable that was unset is removed again, since an empty TZ is not the same as none.
        if (previous_)
            setenv("TZ", previous_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> previous_;
};

} // namespace

TEST_F(SparklineHistoryTest, ARepeatedTimestampAddsNothing)
{
    SparklineHistory history;
    EXPECT_TRUE(history.add(point(0, 100)));
    EXPECT_FALSE(history.add(point(0, 900)));
    EXPECT_TRUE(history.add(point(15, 120)));
    EXPECT_TRUE(history.add(point(0, 130))); // only the last point's time is compared
    ASSERT_EQ(history.points().size(), 3u);
    // 100m in nanocores: the first sample stays, and the rejected 900m did not overwrite it.
    EXPECT_EQ(history.points()[0].sample.cpuNanocores, 100000000);
}

TEST_F(SparklineHistoryTest, KeepsTheNewest240Points)
{
    SparklineHistory history;
    // One point more than the limit, so the point at 0 s drops out and the one at 15 s becomes the
    // front.
    for (int i = 0; i < 241; ++i)
        history.add(point(i * 15, i));
    ASSERT_EQ(history.points().size(), SparklineHistory::maxPoints);
    EXPECT_EQ(history.points().front().timestamp, at(15));
    EXPECT_EQ(history.points().back().timestamp, at(240 * 15));
}

TEST_F(SparklineHistoryTest, UpperBoundLeavesHeadroomOrIsOne)
{
    SparklineHistory history;
    EXPECT_EQ(history.upperBound(Metric::cpu), 1);
    history.add(point(0, 0, 0));
    history.add(point(15, 0, 0));
    EXPECT_EQ(history.upperBound(Metric::cpu), 1);
    EXPECT_EQ(history.upperBound(Metric::memory), 1);
    history.add(point(30, 200, 64));
    // The bound is the largest value plus 15 percent, in cores for CPU: 200m is 0.2, giving 0.23.
    EXPECT_DOUBLE_EQ(history.upperBound(Metric::cpu), 0.2 * 1.15);
    EXPECT_DOUBLE_EQ(history.upperBound(Metric::memory), 64 * 1048576 * 1.15);
}

TEST_F(SparklineHistoryTest, Texts)
{
    SparklineHistory history;
    EXPECT_EQ(history.accessibilityLabel(Metric::cpu), "CPU unavailable");
    EXPECT_EQ(history.accessibilityLabel(Metric::memory), "Memory unavailable");
    EXPECT_EQ(history.latestText(Metric::cpu, false), "\u2014");

    history.add(point(0, 250, 100));
    EXPECT_EQ(history.accessibilityLabel(Metric::cpu), "CPU now 250m, 1 samples since 10:15");
    history.add(point(15, 120, 300.5));
    history.add(point(30, 310, 200));
    history.add({at(45), MetricsSample{250000000, 150 * 1048576}});
    EXPECT_EQ(history.accessibilityLabel(Metric::cpu), "CPU now 250m, range 120m to 310m, 4 samples since 10:15");
    // Mebibytes are cut, not rounded: the 300.5 added above reads 300Mi.
    EXPECT_EQ(history.accessibilityLabel(Metric::memory),
              "Memory now 150Mi, range 100Mi to 300Mi, 4 samples since 10:15");
    EXPECT_EQ(history.footerText(), "4 samples \u00B7 since 10:15");
    EXPECT_EQ(history.latestText(Metric::cpu, false), "250m");
    EXPECT_EQ(history.latestText(Metric::memory, false), "150Mi");
    // A failed fetch keeps the points and the label, but not the value beside the chart.
    EXPECT_EQ(history.latestText(Metric::cpu, true), "\u2014");
}

TEST_F(SparklineHistoryTest, ChartPointsAreSpacedByTime)
{
    SparklineHistory history;
    EXPECT_TRUE(history.chartPoints(Metric::cpu).empty());
    history.add(point(0, 100));
    ASSERT_EQ(history.chartPoints(Metric::cpu).size(), 1u);
    EXPECT_DOUBLE_EQ(history.chartPoints(Metric::cpu)[0].x, 1); // a lone point sits at the right edge
    // The lone value is also the maximum, so it is divided by 1.15 times itself, about 0.87.
    EXPECT_DOUBLE_EQ(history.chartPoints(Metric::cpu)[0].y, 1 / 1.15);
    history.add(point(15, 0));
    history.add(point(30, 200));
    history.add(point(120, 100)); // samples missed for a minute and a half: a gap, not a step
    const auto points = history.chartPoints(Metric::cpu);
    ASSERT_EQ(points.size(), 4u);
    // The span is 120 s, so x is the offset over 120: 15 s gives 0.125 and 30 s gives 0.25.
    EXPECT_DOUBLE_EQ(points[0].x, 0);
    EXPECT_DOUBLE_EQ(points[1].x, 0.125);
    EXPECT_DOUBLE_EQ(points[2].x, 0.25);
    EXPECT_DOUBLE_EQ(points[3].x, 1);
    EXPECT_DOUBLE_EQ(points[1].y, 0);
    EXPECT_DOUBLE_EQ(points[2].y, 1 / 1.15);
}
