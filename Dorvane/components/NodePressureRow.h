// One row of the scheduling pressure card (CPU, memory or pods): the bar's shares and every text of
// the row, from the requested totals, the live usage and the node's allocatable quantity text.
#pragma once

#include "Dorvane/client/MetricsLists.h"
#include "Dorvane/components/NodePodsList.h"

#include <optional>
#include <string>

namespace dorvane::components {

struct NodePressureRow {
    /// The live column while metrics are available: a value or, without one, a dash.
    struct Live {
        std::optional<std::string> value; // none: "—"
        std::string percent;
    };

    std::string label;                // "CPU", "Memory", "Pods"
    std::optional<double> fraction;   // requested share of the allocatable amount
    std::optional<double> tick;       // live share of it
    std::string requested;            // "250m"
    std::string requestedPercent;     // " 6%", or empty
    std::optional<Live> live;         // none while metrics are unavailable
    std::string allocatable;          // "4000m", the raw text when it does not parse, or "—"
    std::string accessibilityLabel;   // "CPU: requested 250m of 4000m allocatable, 6%; live usage …"

    static NodePressureRow cpu(const NodePressureRequested& requested, const std::optional<MetricsSample>& usage,
                               const std::optional<std::string>& allocatable, bool metricsAvailable);
    static NodePressureRow memory(const NodePressureRequested& requested, const std::optional<MetricsSample>& usage,
                                  const std::optional<std::string>& allocatable, bool metricsAvailable);
    static NodePressureRow pods(const NodePressureRequested& requested, const std::optional<std::string>& allocatable,
                                bool metricsAvailable);
};

} // namespace dorvane::components
