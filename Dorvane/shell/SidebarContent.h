// The rows of a cluster window's sidebar: the Observe modes, the favourites, the catalogue's
// sections and the discovery error, filtered by the kind filter.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/client/ResourceNavigator.h"
#include "Dorvane/shell/WindowMode.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dorvane::shell {

struct SidebarSection {
    enum class Role { observe, favorites, curated, customResources, system, discovery };
    Role role = Role::curated;
    std::string title;
    /// "cr:<title>" or "system" for a collapsible section; empty otherwise.
    std::string expansionKey;
    bool expanded = true;
    std::vector<WindowMode> modes;           // observe
    std::vector<client::ResourceKind> kinds; // the kind sections
    std::string message;                     // discovery
};

struct SidebarInputs {
    std::vector<WindowMode> offeredModes; // the installed modes in order
    std::optional<client::ResourceKind> selectedKind;
    const client::ResourceNavigator* navigator = nullptr; // none before discovery
    std::vector<client::ResourceKind> favorites;
    std::optional<std::string> discoveryError;
    std::string kindFilter;
    std::set<std::string> expandedGroups;
};

/// The sections in display order. Sections depend on the unfiltered lists; the filter only removes
/// rows, and a filter that is not empty shows every collapsible section expanded.
std::vector<SidebarSection> sidebarSections(const SidebarInputs& inputs);

/// A move within the session's favourite ids (positions there), as `ClusterSession::moveFavorites`
/// takes it.
struct FavoriteMove {
    std::set<std::size_t> sources;
    std::size_t destination = 0;
    bool operator==(const FavoriteMove&) const = default;
};

/// Translates a drag of the displayed rows `sources` to the displayed position `destination`.
/// The moved favourites land before the displayed row they were dropped on; dropped after the last
/// row, they land right after it, so favourites the filter hides keep their places.
FavoriteMove favoriteMove(const std::vector<std::string>& favoriteIDs, const std::vector<std::string>& displayedIDs,
                          const std::set<std::size_t>& sources, std::size_t destination);

} // namespace dorvane::shell
