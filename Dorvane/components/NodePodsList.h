// The part of a node's pod list that the scheduling pressure card reads, and the effective resource
// requests it sums from it.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::components {

/// Summed effective requests of a node's pods. CPU stays in whole nanocores so that sums are exact.
struct NodePressureRequested {
    std::int64_t cpuNanocores = 0;
    double memoryBytes = 0;
    std::int64_t podCount = 0;

    double cpuCores() const { return static_cast<double>(cpuNanocores) / 1e9; }
    bool operator==(const NodePressureRequested&) const = default;
};

/// Decoded strictly: a missing required key or a value of the wrong JSON type fails the whole list
/// (DecodingError); unknown keys are ignored, null counts as absent.
struct NodePodsList {
    using Quantities = std::map<std::string, std::string, std::less<>>;

    struct Resources {
        std::optional<Quantities> requests;
    };
    struct Container {
        std::optional<Resources> resources;
        std::optional<std::string> restartPolicy; // "Always" marks a sidecar among the init containers
    };
    struct Spec {
        std::optional<std::vector<Container>> containers;
        std::optional<std::vector<Container>> initContainers;
        std::optional<Quantities> overhead;
        std::optional<Resources> resources; // pod-level resources

        /// The pod's effective "cpu" request in nanocores: its pod-level request when it has one,
        /// else the larger of what its init phase and its running phase need, plus the overhead.
        std::int64_t effectiveCPUNanocores() const;
        /// The same for "memory", in bytes.
        double effectiveMemoryBytes() const;
    };
    struct Item {
        Spec spec;
    };

    std::vector<Item> items;

    NodePressureRequested requestedTotals() const;

    static NodePodsList fromJSON(const boost::json::value& value);
};

} // namespace dorvane::components
