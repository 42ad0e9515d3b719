#include "Dorvane/fleet/FleetGroup.h"

namespace dorvane::fleet {

std::string fleetGroupKey(const std::string& name)
{
    const auto dash = name.rfind('-');
    if (dash == std::string::npos || dash == 0)
        return name;
    return name.substr(0, dash);
}

std::vector<FleetGroup> fleetGroups(const std::vector<KubeContextEntry>& contexts)
{
    std::vector<std::string> keys;
    std::map<std::string, std::vector<KubeContextEntry>> buckets;
    for (const auto& context : contexts) {
        const auto key = fleetGroupKey(context.name);
        auto [bucket, made] = buckets.try_emplace(key);
        if (made)
            keys.push_back(key);
        bucket->second.push_back(context);
    }
    std::vector<FleetGroup> groups;
    std::vector<KubeContextEntry> pool;
    for (const auto& key : keys) {
        auto& members = buckets.at(key);
        if (members.size() >= 2)
            groups.push_back({"group|" + key, key, std::move(members)});
        else
            pool.push_back(std::move(members.front()));
    }
    if (!pool.empty())
        groups.push_back({"ungrouped", std::nullopt, std::move(pool)});
    return groups;
}

std::string fleetGroupSummary(const FleetGroup& group, const std::map<std::string, FleetModel::ItemState>& states)
{
    std::size_t reachable = 0, failing = 0, pending = 0;
    for (const auto& context : group.contexts) {
        const auto state = states.find(context.name);
        if (state == states.end() || std::holds_alternative<FleetModel::Probing>(state->second))
            ++pending;
        else if (std::holds_alternative<FleetModel::Reachable>(state->second))
            ++reachable;
        else
            ++failing;
    }
    std::string summary;
    auto add = [&](std::size_t count, const char* words) {
        if (count > 0)
            summary += (summary.empty() ? "" : " \u00b7 ") + std::to_string(count) + words;
    };
    add(reachable, " reachable");
    add(failing, " connection issues");
    add(pending, " probing");
    return summary;
}

} // namespace dorvane::fleet
