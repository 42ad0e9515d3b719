// The samples of the live usage card, oldest first, and every text the card shows for them.
#pragma once

#include "Dorvane/client/MetricsLists.h"
#include "Platform/kube/Iso8601.h"

#include <cstddef>
#include <string>
#include <vector>

namespace dorvane::components {

class SparklineHistory {
public:
    struct Point {
        kube::Timestamp timestamp; // as the metrics API reports it, or the time of receipt
        MetricsSample sample;
        bool operator==(const Point&) const = default;
    };

    enum class Metric { cpu, memory };

    /// One hour of samples at one a round every 15 s.
    static constexpr std::size_t maxPoints = 240;

    /// Appends the point unless it repeats the last point's timestamp; then drops the oldest beyond
    /// maxPoints. False when the point was dropped.
    bool add(Point point);
    void clear() { points_.clear(); }

    const std::vector<Point>& points() const { return points_; }
    bool empty() const { return points_.empty(); }

    /// Cores or bytes.
    static double value(Metric metric, const Point& point);
    /// "250m" or "128Mi".
    static std::string valueText(Metric metric, const MetricsSample& sample);
    /// "CPU" or "Memory".
    static std::string label(Metric metric);

    /// Where a point sits in the chart, both in 0...1: x by its time between the first and the last
    /// point (a lone point at the right edge), y as its share of upperBound.
    struct ChartPoint {
        double x = 0;
        double y = 0;
        bool operator==(const ChartPoint&) const = default;
    };
    std::vector<ChartPoint> chartPoints(Metric metric) const;

    /// The top of the chart's y scale: the largest value × 1.15, or 1 when that is not above 0.
    double upperBound(Metric metric) const;
    /// The latest value's text, or "—" while the last fetch failed (or there is no point).
    std::string latestText(Metric metric, bool lastFetchFailed) const;
    /// "CPU now 250m, range 120m to 310m, 42 samples since 10:15", or "CPU unavailable".
    std::string accessibilityLabel(Metric metric) const;
    /// "42 samples · since 10:15".
    std::string footerText() const;

    /// The local time of day without a date, "10:15".
    static std::string shortTime(kube::Timestamp timestamp);

private:
    std::vector<Point> points_;
};

} // namespace dorvane::components
