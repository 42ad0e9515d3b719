#include "Dorvane/fleet/FleetProbeWire.h"

#include "Dorvane/client/JSONDecoding.h"

namespace dorvane::fleet::wire {
namespace {

using namespace client::json;

bool hasReadyCondition(const boost::json::object& status, const CodingPath& path)
{
    const auto conditions = optionalArray(status, "conditions", path, [](const boost::json::value& value, const CodingPath& p) {
        const auto& object = asObject(value, p);
        return requiredString(object, "type", p) == "Ready" && requiredString(object, "status", p) == "True";
    });
    if (!conditions)
        return false;
    for (bool ready : *conditions)
        if (ready)
            return true;
    return false;
}

bool continues(const boost::json::object& list, const CodingPath& path)
{
    const auto token = optionalObject(list, "metadata", path, [](const boost::json::object& o, const CodingPath& p) {
        return optionalString(o, "continue", p);
    });
    return token && *token && !(*token)->empty();
}

} // namespace

VersionInfo VersionInfo::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    const auto& object = asObject(value, root);
    return {optionalString(object, "major", root), optionalString(object, "minor", root),
            optionalString(object, "gitVersion", root)};
}

NodeList NodeList::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    NodeList list;
    const auto ready = requiredArray(asObject(value, root), "items", root, [](const boost::json::value& item, const CodingPath& p) {
        const auto status = optionalObject(asObject(item, p), "status", p, hasReadyCondition);
        return status.value_or(false);
    });
    list.summary.total = std::int64_t(ready.size());
    for (bool isReady : ready)
        list.summary.ready += isReady ? 1 : 0;
    return list;
}

PodList PodList::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    const auto& object = asObject(value, root);
    PodList list;
    auto& counts = list.summary;
    const auto items = requiredArray(object, "items", root, [&counts](const boost::json::value& item, const CodingPath& p) {
        const auto phase = optionalObject(asObject(item, p), "status", p, [](const boost::json::object& o, const CodingPath& q) {
            return optionalString(o, "phase", q);
        });
        const std::string text = phase && *phase ? **phase : std::string();
        if (text == "Running")
            ++counts.running;
        else if (text == "Pending")
            ++counts.pending;
        else if (text == "Succeeded")
            ++counts.succeeded;
        else if (text == "Failed")
            ++counts.failed;
        else
            ++counts.unknown;
        return 0;
    });
    (void)items;
    counts.truncated = continues(object, root);
    return list;
}

EventList EventList::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    const auto& object = asObject(value, root);
    EventList list;
    list.times = requiredArray(object, "items", root, [](const boost::json::value& item, const CodingPath& p) {
        const auto& event = asObject(item, p);
        const auto created = optionalObject(event, "metadata", p, [](const boost::json::object& o, const CodingPath& q) {
            return optionalDate(o, "creationTimestamp", q);
        });
        // Every field is decoded, so a bad date anywhere fails the list.
        const auto last = optionalDate(event, "lastTimestamp", p);
        const auto eventTime = optionalDate(event, "eventTime", p);
        if (last)
            return last;
        if (eventTime)
            return eventTime;
        return created ? *created : std::nullopt;
    });
    list.truncated = continues(object, root);
    return list;
}

FleetProbe::EventSummary EventList::summary(kube::Timestamp cutoff) const
{
    FleetProbe::EventSummary summary;
    summary.truncated = truncated;
    for (const auto& time : times)
        if (time && *time >= cutoff)
            ++summary.recent;
    return summary;
}

} // namespace dorvane::fleet::wire
