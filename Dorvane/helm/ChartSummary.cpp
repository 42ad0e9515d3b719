#include "Dorvane/helm/ChartSummary.h"

#include "Dorvane/helm/HelmModel.h"

namespace dorvane::helm {

ChartSummary::ChartSummary(const HelmReleasePayload& payload) : chart("?")
{
    if (payload.chart && payload.chart->metadata) {
        const auto& meta = *payload.chart->metadata;
        chart = meta.name.value_or("?");
        if (meta.version)
            chart += "-" + *meta.version;
        appVersion = meta.appVersion;
        description = meta.description;
    }
    if (payload.info)
        lastDeployed = HelmModel::parseDate(payload.info->lastDeployed);
}

ChartSummary::ChartSummary(std::string chart, std::optional<std::string> appVersion,
                           std::optional<std::string> description, std::optional<kube::Timestamp> lastDeployed)
    : chart(std::move(chart)), appVersion(std::move(appVersion)), description(std::move(description)),
      lastDeployed(lastDeployed)
{
}

} // namespace dorvane::helm
