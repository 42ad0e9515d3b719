#include "Dorvane/components/NodePressureRow.h"

#include "Dorvane/client/Quantity.h"
#include "Dorvane/components/UsageText.h"

#include <cmath>

namespace dorvane::components {
namespace {

constexpr const char* dash = "\u2014";

std::optional<double> share(double part, const std::optional<double>& whole)
{
    if (!whole || !(*whole > 0))
        return std::nullopt;
    const double value = part / *whole;
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

// The label's tail after the requested value: " of <A> allocatable,<pct>" when A is known, then
// "; live usage <live>,<pct>" when there is a live value.
std::string accessibility(const NodePressureRow& row, bool allocatableKnown)
{
    std::string text = row.label + ": requested " + row.requested;
    if (allocatableKnown)
        text += " of " + row.allocatable + " allocatable," + row.requestedPercent;
    if (row.live && row.live->value)
        text += "; live usage " + *row.live->value + "," + row.live->percent;
    return text;
}

} // namespace

NodePressureRow NodePressureRow::cpu(const NodePressureRequested& requested, const std::optional<MetricsSample>& usage,
                                     const std::optional<std::string>& allocatable, bool metricsAvailable)
{
    NodePressureRow row;
    row.label = "CPU";
    // Exact nanocores on both sides, so the percentages are free of rounding.
    const auto allocatableNanos = allocatable ? client::parseNanoQuantity(*allocatable) : std::nullopt;
    const std::optional<double> allocatableCores =
        allocatableNanos ? std::optional(static_cast<double>(*allocatableNanos) / 1e9) : std::nullopt;
    const std::int64_t whole = allocatableNanos.value_or(0);
    row.requested = UsageText::millicores(requested.cpuNanocores);
    row.requestedPercent = UsageText::percent(requested.cpuNanocores, whole);
    row.fraction = share(requested.cpuCores(), allocatableCores);
    if (metricsAvailable) {
        row.live = Live{};
        if (usage) {
            row.live->value = UsageText::millicores(usage->cpuNanocores);
            row.live->percent = UsageText::percent(usage->cpuNanocores, whole);
        }
    }
    if (usage && row.fraction)
        row.tick = share(usage->cpuCores(), allocatableCores);
    row.allocatable = allocatableNanos ? UsageText::millicores(*allocatableNanos) : allocatable.value_or(dash);
    row.accessibilityLabel = accessibility(row, allocatableNanos.has_value());
    return row;
}

NodePressureRow NodePressureRow::memory(const NodePressureRequested& requested,
                                        const std::optional<MetricsSample>& usage,
                                        const std::optional<std::string>& allocatable, bool metricsAvailable)
{
    NodePressureRow row;
    row.label = "Memory";
    const auto allocatableBytes = allocatable ? client::parseQuantity(*allocatable) : std::nullopt;
    const double whole = allocatableBytes.value_or(0);
    row.requested = UsageText::mebibytes(requested.memoryBytes);
    row.requestedPercent = UsageText::percent(requested.memoryBytes, whole);
    row.fraction = share(requested.memoryBytes, allocatableBytes);
    if (metricsAvailable) {
        row.live = Live{};
        if (usage) {
            row.live->value = UsageText::mebibytes(usage->memoryBytes);
            row.live->percent = UsageText::percent(usage->memoryBytes, whole);
        }
    }
    if (usage && row.fraction)
        row.tick = share(usage->memoryBytes, allocatableBytes);
    row.allocatable = allocatableBytes ? UsageText::mebibytes(*allocatableBytes) : allocatable.value_or(dash);
    row.accessibilityLabel = accessibility(row, allocatableBytes.has_value());
    return row;
}

NodePressureRow NodePressureRow::pods(const NodePressureRequested& requested,
                                      const std::optional<std::string>& allocatable, bool metricsAvailable)
{
    NodePressureRow row;
    row.label = "Pods";
    auto pods = allocatable ? client::parseQuantity(*allocatable) : std::nullopt;
    // A count that is not a finite whole number within 64 bits is shown as the node sent it.
    if (pods && (!std::isfinite(*pods) || std::abs(*pods) >= 0x1p63))
        pods.reset();
    const double whole = pods.value_or(0);
    row.requested = std::to_string(requested.podCount);
    row.requestedPercent = UsageText::percent(static_cast<double>(requested.podCount), whole);
    row.fraction = share(static_cast<double>(requested.podCount), pods);
    if (metricsAvailable)
        row.live = Live{};
    row.allocatable =
        pods ? std::to_string(static_cast<std::int64_t>(std::trunc(*pods))) : allocatable.value_or(dash);
    std::string text = "Pods: requested " + row.requested;
    if (pods)
        text += " of " + row.allocatable + " allocatable," + row.requestedPercent;
    row.accessibilityLabel = std::move(text);
    return row;
}

} // namespace dorvane::components
