// What the event stream pane shows for a state of its model: the status label of its filter bar,
// which content fills it, and the texts of its placeholders.
#pragma once

#include "Dorvane/events/FirehoseFilters.h"
#include "Dorvane/events/FirehoseModel.h"

#include <cstddef>
#include <string>

namespace dorvane::events {

struct FirehoseStatusLabel {
    std::string text;     // "live · 12", "paused · 3 new", "reconnecting…"
    bool spinner = false; // a small progress indicator beside it (connecting)
};

/// The label of the filter bar; the count is of every retained row.
FirehoseStatusLabel statusLabel(const FirehoseModel::StreamState& state, std::size_t rowCount, bool paused,
                                std::int64_t pendingWhilePaused);

enum class FirehoseContentKind { denied, spinner, emptyState, flatList, groupedList };

/// Denied hides every row; connecting with nothing retained shows the spinner; otherwise the
/// visible rows, or a placeholder when none pass.
FirehoseContentKind contentKind(const FirehoseModel::StreamState& state, std::size_t rowCount,
                                std::size_t visibleCount, bool grouped);

struct FirehoseEmptyState {
    std::string title;
    std::string symbol;
    std::string description;
    bool offersClearFilters = false;
};

/// The placeholder while no row passes: nothing retained, no match, or no match under a preset.
FirehoseEmptyState emptyState(const FirehoseFilters& filters, std::size_t rowCount);

/// The placeholder of a denied stream; the message is shown monospaced.
FirehoseEmptyState deniedState(const std::string& message);

} // namespace dorvane::events
