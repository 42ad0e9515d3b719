#include "Dorvane/events/FirehosePaneContent.h"

namespace dorvane::events {

using Case = FirehoseModel::StreamState::Case;

FirehoseStatusLabel statusLabel(const FirehoseModel::StreamState& state, std::size_t rowCount, bool paused,
                                std::int64_t pendingWhilePaused)
{
    switch (state.kind) {
    case Case::connecting:
        return {"connecting", true};
    case Case::live:
        if (!paused)
            return {"live \u00b7 " + std::to_string(rowCount)};
        if (pendingWhilePaused < 1)
            return {"paused"};
        return {"paused \u00b7 " + std::to_string(pendingWhilePaused) + " new"};
    case Case::reconnecting:
        return {"reconnecting\u2026"};
    case Case::denied:
        return {"denied"};
    }
    return {};
}

FirehoseContentKind contentKind(const FirehoseModel::StreamState& state, std::size_t rowCount,
                                std::size_t visibleCount, bool grouped)
{
    if (state.kind == Case::denied)
        return FirehoseContentKind::denied;
    if (state.kind == Case::connecting && rowCount == 0)
        return FirehoseContentKind::spinner;
    if (visibleCount == 0)
        return FirehoseContentKind::emptyState;
    return grouped ? FirehoseContentKind::groupedList : FirehoseContentKind::flatList;
}

FirehoseEmptyState emptyState(const FirehoseFilters& filters, std::size_t rowCount)
{
    if (filters.preset)
        return {"No events match", "checkmark.circle",
                "No retained events pass the active filters, including " + std::string(title(*filters.preset)) +
                    ". This is not a health check.",
                true};
    if (filters.hasActiveFilters())
        return {"No events match", "line.3.horizontal.decrease.circle",
                "The stream holds " + std::to_string(rowCount) + " events; none pass the active filters.", true};
    return {"No events retained", "wind",
            "The cluster retains events for a limited time. New activity appears here live.", false};
}

FirehoseEmptyState deniedState(const std::string& message) { return {"Events access denied", "lock", message, false}; }

} // namespace dorvane::events
