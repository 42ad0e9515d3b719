#include "Dorvane/components/PodRow.h"

#include "Dorvane/client/Quantity.h"

namespace dorvane::components {
namespace {

// 2001-01-01T00:00:00Z in seconds since the Unix epoch: the reference date of the sort keys.
constexpr double referenceDateSeconds = 978307200.0;

} // namespace

PodRow PodRow::make(const kube::Pod& pod, const std::optional<MetricsSample>& metrics)
{
    PodRow row;
    row.name = pod.metadata && pod.metadata->name ? *pod.metadata->name : "?";
    row.id = row.name;

    const PodDisplayStatus::ReadyCounts counts = PodDisplayStatus::readyCounts(pod);
    row.readyText = std::to_string(counts.ready) + "/" + std::to_string(counts.total);
    if (counts.total >= 1)
        row.readyFraction = double(counts.ready) / double(counts.total) + double(counts.total) / 1000.0;

    row.status = PodDisplayStatus::of(pod);
    row.statusText = row.status.text;

    if (pod.status) {
        for (const kube::ContainerStatus& container : pod.status->containerStatuses)
            row.restarts += container.restartCount;
    }
    if (pod.metadata && pod.metadata->creationTimestamp) {
        row.created = pod.metadata->creationTimestamp;
        const auto sinceEpoch = row.created->time_since_epoch();
        row.createdSortKey = std::chrono::duration<double>(sinceEpoch).count() - referenceDateSeconds;
    }
    if (pod.spec && pod.spec->nodeName)
        row.node = *pod.spec->nodeName;
    if (metrics) {
        row.cpuText = client::formatMillicoresFromNano(metrics->cpuNanocores);
        row.memoryText = client::formatMebibytes(metrics->memoryBytes);
        row.cpuSortKey = metrics->cpuCores();
        row.memorySortKey = metrics->memoryBytes;
    }
    return row;
}

} // namespace dorvane::components
