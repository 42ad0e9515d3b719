// The flat row of the pod table: display texts and sort keys of one pod and its optional metrics.
#pragma once

#include "Dorvane/client/MetricsLists.h"
#include "Dorvane/components/PodDisplayStatus.h"
#include "Platform/kube/models/Pod.h"

#include <cstdint>
#include <optional>
#include <string>

namespace dorvane::components {

struct PodRow {
    std::string id;   // the same as name
    std::string name; // "?" when the pod has no name
    std::string readyText; // "2/3"
    // ready / total + total / 1000: by the share of ready containers, then more containers first; 0
    // without containers.
    double readyFraction = 0;
    PodDisplayStatus status;
    std::string statusText;
    std::int64_t restarts = 0; // regular containers only
    std::optional<kube::Timestamp> created;
    double createdSortKey = 0; // seconds since 2001-01-01 00:00:00 UTC; 0 without a creation time
    std::string node;
    std::string cpuText;    // "250m", rounded up; empty without a sample
    std::string memoryText; // "128Mi", rounded down; empty without a sample
    double cpuSortKey = -1; // cores; -1 without a sample, so pods without metrics sort first
    double memorySortKey = -1; // bytes; -1 without a sample

    bool operator==(const PodRow&) const = default;

    static PodRow make(const kube::Pod& pod, const std::optional<MetricsSample>& metrics);
};

} // namespace dorvane::components
