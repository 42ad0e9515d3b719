// How the Exec tab shows a shell's phase: the status chip, the one action button and the banner.
#pragma once

#include "Dorvane/components/StatusSeverity.h"
#include "Dorvane/exec/ExecTerminalModel.h"

#include <optional>
#include <string>

namespace dorvane::exec {

struct ExecPhaseDisplay {
    enum class Action { disconnect, reconnect };

    std::string chipText;
    components::StatusSeverity chipSeverity = components::StatusSeverity::inactive;
    Action action = Action::reconnect;
    std::string actionTitle;   // "Disconnect" or "Reconnect"
    std::string actionHelp;    // empty for Reconnect
    // Below the terminal while the shell failed (error) or ended (inactive).
    std::optional<components::StatusSeverity> bannerSeverity;
    std::string bannerText;

    static constexpr const char* hint =
        "Shell stays connected across tabs and inspector hiding. Hidden output is limited to 1 MiB; disconnect to end it.";

    static ExecPhaseDisplay of(const ExecTerminalModel::Phase& phase);
};

} // namespace dorvane::exec
