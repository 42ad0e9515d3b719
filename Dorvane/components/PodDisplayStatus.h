// The one status word and severity every pod list, chip and header shows for a pod: a kubectl-like
// reading of its deletion, eviction, init containers, phase and container states.
#pragma once

#include "Dorvane/components/StatusSeverity.h"
#include "Platform/kube/models/Pod.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane::components {

struct PodDisplayStatus {
    std::string text; // "Running", "Completed", "Init:1/2", "CrashLoopBackOff", ...
    StatusSeverity severity = StatusSeverity::unknown;

    bool operator==(const PodDisplayStatus&) const = default;

    // Terminating, then Evicted, then the init containers' summary, then the phase with the
    // containers' reason.
    static PodDisplayStatus of(const kube::Pod& pod);

    struct ReadyCounts {
        std::size_t ready = 0;
        std::size_t total = 0;
        bool operator==(const ReadyCounts&) const = default;
    };
    // Ready container statuses over the spec's containers (the statuses when there is no spec).
    static ReadyCounts readyCounts(const kube::Pod& pod);
    // Back-offs and errors are `error`, creating and initialising `progressing`, the rest `warning`.
    static StatusSeverity reasonSeverity(std::string_view reason);
    // "Init:<reason>" for a failed or stuck init container, "Init:<done>/<all>" while they run; none
    // once every init container completed.
    static std::optional<PodDisplayStatus> initContainerSummary(const kube::Pod& pod);
    // The waiting reason, or the reason of a non-zero exit ("Error" without one), of the first
    // regular container that has one.
    static std::optional<std::string> containerReason(const kube::Pod& pod);
};

} // namespace dorvane::components

template <>
struct std::hash<dorvane::components::PodDisplayStatus> {
    std::size_t operator()(const dorvane::components::PodDisplayStatus& status) const
    {
        return std::hash<std::string>()(status.text) * 31 + static_cast<std::size_t>(status.severity);
    }
};
