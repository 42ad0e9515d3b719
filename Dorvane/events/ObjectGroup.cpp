#include "Dorvane/events/ObjectGroup.h"

#include "Dorvane/components/UnicodeText.h"

#include <algorithm>
#include <unordered_map>

namespace dorvane::events {
namespace {

std::string kindOf(const FirehoseEvent& event)
{
    return event.involvedObject && event.involvedObject->kind ? *event.involvedObject->kind : "?";
}

std::string nameOf(const FirehoseEvent& event)
{
    return event.involvedObject && event.involvedObject->name ? *event.involvedObject->name : "?";
}

} // namespace

kube::Timestamp ObjectGroup::latest() const
{
    return events.empty() ? FirehoseEvent::distantPast : events.front()->effectiveTime();
}

std::string ObjectGroup::title() const { return components::lowercased(kind) + "/" + name; }

std::string ObjectGroup::countText() const
{
    return std::to_string(events.size()) + (events.size() == 1 ? " event" : " events");
}

std::string ObjectGroup::accessibilityLabel() const
{
    std::string label = kind + " " + name;
    if (namespaceName)
        label += ", in " + *namespaceName;
    return label + ", " + countText();
}

bool objectGroupOrder(const ObjectGroup& a, const ObjectGroup& b)
{
    const auto ta = a.latest();
    const auto tb = b.latest();
    if (ta != tb)
        return ta > tb;
    return a.id < b.id;
}

std::vector<ObjectGroup> objectGroups(const std::vector<FirehoseEventPtr>& visibleRows)
{
    std::vector<ObjectGroup> groups;
    std::unordered_map<std::string, std::size_t> byKey;
    for (const auto& event : visibleRows) {
        const auto ns = event->eventNamespace();
        std::string key = kindOf(*event) + "|" + ns.value_or("") + "|" + nameOf(*event);
        auto [at, added] = byKey.try_emplace(key, groups.size());
        if (added)
            groups.push_back({std::move(key), kindOf(*event), ns, nameOf(*event), {}});
        groups[at->second].events.push_back(event);
    }
    std::sort(groups.begin(), groups.end(), objectGroupOrder);
    return groups;
}

} // namespace dorvane::events
