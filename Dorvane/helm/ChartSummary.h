// The short facts of a decoded revision that the release list shows: chart label, app version,
// description and the last deployment.
#pragma once

#include "Dorvane/helm/HelmReleasePayload.h"
#include "Platform/kube/Iso8601.h"

#include <optional>
#include <string>

namespace dorvane::helm {

struct ChartSummary {
    std::string chart; // "<name>-<version>", "?" for a missing name or chart
    std::optional<std::string> appVersion;
    std::optional<std::string> description;
    std::optional<kube::Timestamp> lastDeployed;

    explicit ChartSummary(const HelmReleasePayload& payload);
    ChartSummary(std::string chart, std::optional<std::string> appVersion, std::optional<std::string> description,
                 std::optional<kube::Timestamp> lastDeployed);
    bool operator==(const ChartSummary&) const = default;
};

} // namespace dorvane::helm
