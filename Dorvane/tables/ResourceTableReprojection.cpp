#include "Dorvane/tables/ResourceTableReprojection.h"

namespace dorvane::tables {

std::optional<ResourceTableReprojection::Request> ResourceTableReprojection::after(Change change) const
{
    const Samples samples = sortSamples();
    switch (change) {
    case Change::podSamples:
        if (samples != Samples::pods)
            return std::nullopt;
        break;
    case Change::nodeSamples:
        if (samples != Samples::nodes)
            return std::nullopt;
        break;
    case Change::tableState:
    case Change::watcher:
    case Change::watcherStore:
        break;
    }
    return Request{watcherSerial_, samples};
}

ResourceTableReprojection::Samples ResourceTableReprojection::shownSamples() const
{
    return state_.metricsResource() == "nodes" ? Samples::nodes : Samples::pods;
}

ResourceTableReprojection::Samples ResourceTableReprojection::sortSamples() const
{
    const std::vector<CellComparator> sort = state_.sortOrder();
    if (sort.empty() || (sort.front().semantic != CellComparator::Semantic::metricCPU &&
                         sort.front().semantic != CellComparator::Semantic::metricMemory))
        return Samples::none;
    // The projection reads the pod samples for core pods in any mode, the node samples otherwise.
    return state_.intent().metricsResource == "pods" ? Samples::pods : Samples::nodes;
}

} // namespace dorvane::tables
