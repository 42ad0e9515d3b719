#include "Dorvane/shell/SidebarContent.h"

#include "Dorvane/components/FuzzyMatch.h"

#include <algorithm>

namespace dorvane::shell {

namespace {

std::vector<client::ResourceKind> filtered(const std::vector<client::ResourceKind>& kinds, const SidebarInputs& inputs)
{
    if (inputs.kindFilter.empty())
        return kinds;
    std::vector<client::ResourceKind> kept;
    for (const auto& kind : kinds) {
        if (components::fuzzyMatchScore(kind.kind, inputs.kindFilter) ||
            components::fuzzyMatchScore(kind.resource, inputs.kindFilter))
            kept.push_back(kind);
    }
    return kept;
}

} // namespace

std::vector<SidebarSection> sidebarSections(const SidebarInputs& inputs)
{
    std::vector<SidebarSection> sections;
    SidebarSection observe{SidebarSection::Role::observe, "Observe", {}, true, {}, {}, {}};
    for (const WindowMode mode : inputs.offeredModes) {
        if (mode == WindowMode::topology && !isTopologyKind(inputs.selectedKind))
            continue;
        observe.modes.push_back(mode);
    }
    // A section without rows says nothing while no mode is built into the application.
    if (!observe.modes.empty())
        sections.push_back(std::move(observe));

    const bool filtering = !inputs.kindFilter.empty();
    auto collapsible = [&](SidebarSection::Role role, std::string title, std::string key,
                           const std::vector<client::ResourceKind>& kinds) {
        const bool expanded = filtering || inputs.expandedGroups.contains(key);
        sections.push_back({role, std::move(title), std::move(key), expanded, {}, filtered(kinds, inputs), {}});
    };

    if (inputs.navigator) {
        const auto& navigator = *inputs.navigator;
        if (!inputs.favorites.empty())
            sections.push_back({SidebarSection::Role::favorites, "Favorites", {}, true, {}, filtered(inputs.favorites, inputs), {}});
        for (const auto& section : navigator.curated())
            sections.push_back({SidebarSection::Role::curated, section.title, {}, true, {}, filtered(section.kinds, inputs), {}});
        for (const auto& section : navigator.customResources())
            collapsible(SidebarSection::Role::customResources, section.title, "cr:" + section.title, section.kinds);
        if (!navigator.system().empty())
            collapsible(SidebarSection::Role::system, "System", "system", navigator.system());
    }
    if (inputs.discoveryError)
        sections.push_back({SidebarSection::Role::discovery, "Discovery", {}, true, {}, {}, *inputs.discoveryError});
    return sections;
}

FavoriteMove favoriteMove(const std::vector<std::string>& favoriteIDs, const std::vector<std::string>& displayedIDs,
                          const std::set<std::size_t>& sources, std::size_t destination)
{
    auto position = [&](const std::string& id) -> std::optional<std::size_t> {
        const auto found = std::find(favoriteIDs.begin(), favoriteIDs.end(), id);
        if (found == favoriteIDs.end())
            return std::nullopt;
        return static_cast<std::size_t>(found - favoriteIDs.begin());
    };
    FavoriteMove move;
    for (const auto source : sources) {
        if (source >= displayedIDs.size())
            continue;
        if (auto at = position(displayedIDs[source]))
            move.sources.insert(*at);
    }
    if (move.sources.empty())
        return {{}, 0};
    if (destination < displayedIDs.size()) {
        move.destination = position(displayedIDs[destination]).value_or(favoriteIDs.size());
        return move;
    }
    move.destination = favoriteIDs.size();
    if (!displayedIDs.empty()) {
        if (auto last = position(displayedIDs.back()))
            move.destination = *last + 1;
    }
    return move;
}

} // namespace dorvane::shell
