// The lists of the resource metrics API (metrics.k8s.io/v1beta1) as the metrics store reads them.
#pragma once

#include "Platform/kube/Iso8601.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dorvane {

/// Live use of CPU and memory. CPU is kept in whole nanocores so that sums stay exact
/// ("100m" + "200m" is 300000000, never a double that rounds up to "301m").
struct MetricsSample {
    std::int64_t cpuNanocores = 0;
    double memoryBytes = 0;

    double cpuCores() const { return static_cast<double>(cpuNanocores) / 1e9; }
    /// "<n>m", rounded up to a whole millicore.
    std::string cpuText() const;

    friend bool operator==(const MetricsSample&, const MetricsSample&) = default;
};

/// The "cpu" and "memory" quantities of a usage record, as sent.
struct UsageQuantities {
    std::optional<std::string> cpu;
    std::optional<std::string> memory;

    /// An absent quantity, or one that is not a quantity (or whose nanocores do not fit 64 bits),
    /// counts as 0.
    MetricsSample sample() const;
};

/// Decoding rules of all three types: required keys present and not null, optional ones absent
/// when missing or null, unknown keys ignored, a malformed timestamp fails (DecodingError).
struct PodMetricsList {
    struct Item {
        struct Meta {
            std::string name;
            std::optional<std::string> namespaceName; // "namespace"
        };
        struct Container {
            std::optional<UsageQuantities> usage;
        };

        Meta metadata;
        std::optional<kube::Timestamp> timestamp;
        std::optional<std::vector<Container>> containers;

        /// The sum over the containers that report usage; 0 and 0 without any.
        MetricsSample usageTotals() const;

        static Item fromJSON(const boost::json::value& value);
    };

    std::vector<Item> items;

    static PodMetricsList fromJSON(const boost::json::value& value);
};

struct NodeMetricsList {
    struct Item {
        struct Meta {
            std::string name;
        };

        Meta metadata;
        std::optional<kube::Timestamp> timestamp;
        std::optional<UsageQuantities> usage;

        static Item fromJSON(const boost::json::value& value);
    };

    std::vector<Item> items;

    static NodeMetricsList fromJSON(const boost::json::value& value);
};

} // namespace dorvane
