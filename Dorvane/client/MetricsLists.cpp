/*
 * Decodes pod and node metrics lists and turns their CPU and memory quantities into numbers. The
 * list and single-item fromJSON functions share decodePodItem or decodeNodeItem, so both apply the
 * same rules. Decoding keeps quantities as strings; they are parsed only when sample or
 * usageTotals is called, so a malformed quantity string does not fail the list but counts as 0.
 */
#include "Dorvane/client/MetricsLists.h"

#include "Dorvane/client/JSONDecoding.h"
#include "Dorvane/client/Quantity.h"

#include <limits>

namespace dorvane {
namespace {

using namespace client::json;

// Keeps a missing usage apart from an empty one: the first gives nullopt, the second a record with
// neither quantity set.
std::optional<UsageQuantities> optionalUsage(const boost::json::object& object, const CodingPath& path)
{
    const auto* value = optional(object, "usage");
    if (!value)
        return std::nullopt;
    CodingPath here(path, "usage");
    const auto& fields = asObject(*value, here);
    return UsageQuantities{optionalString(fields, "cpu", here), optionalString(fields, "memory", here)};
}

PodMetricsList::Item decodePodItem(const boost::json::value& value, const CodingPath& path)
{
    const auto& object = asObject(value, path);
    PodMetricsList::Item item;
    const CodingPath metaPath(path, "metadata");
    const auto& meta = asObject(required(object, "metadata", path), metaPath);
    item.metadata.name = requiredString(meta, "name", metaPath);
    item.metadata.namespaceName = optionalString(meta, "namespace", metaPath);
    item.timestamp = optionalDate(object, "timestamp", path);
    // Only usage is read from a container, so a pod's figures cannot be traced back to a container
    // name.
    item.containers = optionalArray(object, "containers", path, [](const boost::json::value& v, const CodingPath& p) {
        return PodMetricsList::Item::Container{optionalUsage(asObject(v, p), p)};
    });
    return item;
}

NodeMetricsList::Item decodeNodeItem(const boost::json::value& value, const CodingPath& path)
{
    const auto& object = asObject(value, path);
    NodeMetricsList::Item item;
    const CodingPath metaPath(path, "metadata");
    item.metadata.name = requiredString(asObject(required(object, "metadata", path), metaPath), "name", metaPath);
    item.timestamp = optionalDate(object, "timestamp", path);
    item.usage = optionalUsage(object, path);
    return item;
}

// Adds without signed overflow, which would be undefined behaviour. Overflow needs two operands of
// the same sign, so the sign of b tells which end to clamp to: the maximum plus 1 stays the
// maximum, the minimum plus -1 stays the minimum.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

} // namespace

std::string MetricsSample::cpuText() const
{
    return client::formatMillicoresFromNano(cpuNanocores);
}

MetricsSample UsageQuantities::sample() const
{
    MetricsSample sample;
    // Each quantity falls back on its own, so an unreadable cpu still leaves the memory figure
    // intact.
    if (cpu)
        sample.cpuNanocores = client::parseNanoQuantity(*cpu).value_or(0);
    if (memory)
        sample.memoryBytes = client::parseQuantity(*memory).value_or(0);
    return sample;
}

MetricsSample PodMetricsList::Item::usageTotals() const
{
    MetricsSample total;
    if (!containers)
        return total;
    for (const Container& container : *containers) {
        // A container without usage is skipped, so the total covers only those that reported and
        // may be lower than the pod's real use.
        if (!container.usage)
            continue;
        const MetricsSample one = container.usage->sample();
        total.cpuNanocores = saturatingAdd(total.cpuNanocores, one.cpuNanocores);
        // Memory is a double, so it needs no clamping as the integer CPU sum does.
        total.memoryBytes += one.memoryBytes;
    }
    return total;
}

PodMetricsList::Item PodMetricsList::Item::fromJSON(const boost::json::value& value)
{
    // The path starts empty here, so error positions are relative to the item and not to a list
    // around it.
    return decodePodItem(value, CodingPath());
}

PodMetricsList PodMetricsList::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    // The items key must be present; an empty array is accepted and gives an empty list.
    return PodMetricsList{requiredArray(asObject(value, root), "items", root, decodePodItem)};
}

NodeMetricsList::Item NodeMetricsList::Item::fromJSON(const boost::json::value& value)
{
    return decodeNodeItem(value, CodingPath());
}

NodeMetricsList NodeMetricsList::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    return NodeMetricsList{requiredArray(asObject(value, root), "items", root, decodeNodeItem)};
}

} // namespace dorvane
