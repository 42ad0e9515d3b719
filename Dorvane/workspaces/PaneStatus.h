// What a workspace pane says about its list: the status line in its header (symbol and text) and
// the text shown in place of the rows when it holds none.
#pragma once

#include "Dorvane/components/SystemColor.h"
#include "Dorvane/watch/ResourceWatcher.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane::workspaces {

struct PaneStatus {
    struct Symbol {
        std::string_view name;
        components::SystemColor colour;
        bool operator==(const Symbol&) const = default;
    };

    static std::string statusText(const watch::ResourceWatcher::State& state, std::size_t rowCount);
    /// None while presenting, except for a failed or gone list.
    static std::optional<Symbol> symbol(const watch::ResourceWatcher::State& state, bool presenting);
    /// The text in place of an empty list.
    static std::string emptyText(const watch::ResourceWatcher::State& state);
};

} // namespace dorvane::workspaces
