#include "Dorvane/workspaces/PaneStatus.h"

namespace dorvane::workspaces {

using Case = watch::ResourceWatcher::State::Case;
using components::SystemColor;

std::string PaneStatus::statusText(const watch::ResourceWatcher::State& state, std::size_t rowCount)
{
    const std::string suffix = rowCount > 0 ? " \u00B7 showing last received data" : "";
    switch (state.kind()) {
    case Case::watching: return "Live \u00B7 " + std::to_string(rowCount) + " objects";
    case Case::connecting: return "Connecting" + suffix;
    case Case::idle: return "Disconnected" + suffix;
    case Case::reconnecting: return "Reconnecting" + suffix;
    case Case::failed: return "Failed" + suffix;
    case Case::gone: return "Kind unavailable" + suffix;
    }
    return {};
}

std::optional<PaneStatus::Symbol> PaneStatus::symbol(const watch::ResourceWatcher::State& state, bool presenting)
{
    switch (state.kind()) {
    case Case::failed: return Symbol{"exclamationmark.triangle.fill", SystemColor::orange};
    case Case::gone: return Symbol{"xmark.circle.fill", SystemColor::secondary};
    default: break;
    }
    if (presenting)
        return std::nullopt;
    switch (state.kind()) {
    case Case::watching: return Symbol{"circle.fill", SystemColor::green};
    case Case::idle: return Symbol{"circle", SystemColor::secondary};
    default: return Symbol{"circle.dotted", SystemColor::secondary};
    }
}

std::string PaneStatus::emptyText(const watch::ResourceWatcher::State& state)
{
    switch (state.kind()) {
    case Case::reconnecting:
    case Case::failed:
    case Case::gone: return state.message();
    case Case::idle:
    case Case::connecting: return "Connecting\u2026";
    case Case::watching: return "No objects";
    }
    return {};
}

} // namespace dorvane::workspaces
