// What the release list pane shows: its header's status line and, below it, a progress indicator,
// a placeholder or the table, chosen from the model's state.
#pragma once

#include <optional>
#include <string>

namespace dorvane::helm {

class HelmModel;

struct HelmPaneContent {
    enum class Case { progress, placeholder, table };
    /// The text and action of a placeholder; the action is the pane's to run.
    struct Placeholder {
        enum class Action { none, retry, clearSearch };
        std::string title;
        std::string symbol;
        std::string description;
        bool mono = false;
        Action action = Action::none;
        std::string actionTitle;
    };

    Case kind = Case::progress;
    std::optional<Placeholder> placeholder;
    /// "<n> release(s) · refreshed" while the last read succeeded; the age and "ago" follow it.
    std::optional<std::string> countText;
    /// The small indicator in the header and the disabled Refresh: while a read runs.
    bool reading = false;

    static constexpr const char* progressText = "Reading the release ledger\u2026";

    static HelmPaneContent of(const HelmModel& model);
};

} // namespace dorvane::helm
