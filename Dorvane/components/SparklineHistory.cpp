#include "Dorvane/components/SparklineHistory.h"

#include "Dorvane/components/UsageText.h"

#include <algorithm>
#include <ctime>

namespace dorvane::components {

bool SparklineHistory::add(Point point)
{
    if (!points_.empty() && points_.back().timestamp == point.timestamp)
        return false;
    points_.push_back(point);
    if (points_.size() > maxPoints)
        points_.erase(points_.begin(), points_.begin() + std::ptrdiff_t(points_.size() - maxPoints));
    return true;
}

double SparklineHistory::value(Metric metric, const Point& point)
{
    return metric == Metric::cpu ? point.sample.cpuCores() : point.sample.memoryBytes;
}

std::string SparklineHistory::valueText(Metric metric, const MetricsSample& sample)
{
    return metric == Metric::cpu ? UsageText::millicores(sample.cpuNanocores) : UsageText::mebibytes(sample.memoryBytes);
}

std::string SparklineHistory::label(Metric metric) { return metric == Metric::cpu ? "CPU" : "Memory"; }

double SparklineHistory::upperBound(Metric metric) const
{
    double largest = 0;
    for (const Point& point : points_)
        largest = std::max(largest, value(metric, point));
    return largest > 0 ? largest * 1.15 : 1;
}

std::vector<SparklineHistory::ChartPoint> SparklineHistory::chartPoints(Metric metric) const
{
    std::vector<ChartPoint> out;
    if (points_.empty())
        return out;
    const double bound = upperBound(metric);
    const auto first = points_.front().timestamp;
    const double span = std::chrono::duration<double>(points_.back().timestamp - first).count();
    out.reserve(points_.size());
    for (const Point& point : points_) {
        // Time, not position, spaces the points: a pause in the samples shows as a longer stretch.
        const double x = span > 0 ? std::chrono::duration<double>(point.timestamp - first).count() / span : 1;
        out.push_back({std::clamp(x, 0.0, 1.0), std::clamp(value(metric, point) / bound, 0.0, 1.0)});
    }
    return out;
}

std::string SparklineHistory::latestText(Metric metric, bool lastFetchFailed) const
{
    if (lastFetchFailed || points_.empty())
        return "\u2014";
    return valueText(metric, points_.back().sample);
}

std::string SparklineHistory::accessibilityLabel(Metric metric) const
{
    if (points_.empty())
        return label(metric) + " unavailable";
    std::string text = label(metric) + " now " + valueText(metric, points_.back().sample);
    if (points_.size() >= 2) {
        const auto less = [metric](const Point& a, const Point& b) { return value(metric, a) < value(metric, b); };
        const auto [smallest, largest] = std::minmax_element(points_.begin(), points_.end(), less);
        text += ", range " + valueText(metric, smallest->sample) + " to " + valueText(metric, largest->sample);
    }
    text += ", " + std::to_string(points_.size()) + " samples since " + shortTime(points_.front().timestamp);
    return text;
}

std::string SparklineHistory::footerText() const
{
    if (points_.empty())
        return {};
    return std::to_string(points_.size()) + " samples \u00B7 since " + shortTime(points_.front().timestamp);
}

std::string SparklineHistory::shortTime(kube::Timestamp timestamp)
{
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(timestamp));
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return {};
    char text[16];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

} // namespace dorvane::components
