// The slim records a fleet probe decodes its four answers into: only what it counts, each list
// reduced while it is decoded so that no listed object outlives the decoding.
#pragma once

#include "Dorvane/fleet/FleetProbe.h"

#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <vector>

namespace dorvane::fleet::wire {

/// Keys "major", "minor", "gitVersion", each an optional string.
struct VersionInfo {
    std::optional<std::string> major;
    std::optional<std::string> minor;
    std::optional<std::string> gitVersion;
    static VersionInfo fromJSON(const boost::json::value& value);
};

/// "items" required; a node is ready when a condition of type "Ready" has status "True".
struct NodeList {
    FleetProbe::NodeSummary summary;
    static NodeList fromJSON(const boost::json::value& value);
};

/// "items" required, each counted by "status.phase"; "metadata.continue" not empty marks it truncated.
struct PodList {
    FleetProbe::PodSummary summary;
    static PodList fromJSON(const boost::json::value& value);
};

/// Each event's time: lastTimestamp, else eventTime, else metadata.creationTimestamp.
struct EventList {
    std::vector<std::optional<kube::Timestamp>> times;
    bool truncated = false;
    static EventList fromJSON(const boost::json::value& value);
    /// The events dated at or after `cutoff`.
    FleetProbe::EventSummary summary(kube::Timestamp cutoff) const;
};

} // namespace dorvane::fleet::wire
