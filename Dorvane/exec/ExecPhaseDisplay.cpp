/*
 * Maps a shell's phase to ready-made texts and severities, so that the view takes no decisions of
 * its own. One switch fills the chip and, for ended and failed shells, the banner; the action
 * button is then chosen in a separate step from the same phase. The function keeps no state, and
 * an unset banner severity means that there is no banner.
 */
#include "Dorvane/exec/ExecPhaseDisplay.h"

namespace dorvane::exec {

using components::StatusSeverity;
using Kind = ExecTerminalModel::Phase::Kind;

ExecPhaseDisplay ExecPhaseDisplay::of(const ExecTerminalModel::Phase& phase)
{
    ExecPhaseDisplay display;
    switch (phase.kind) {
    case Kind::idle:
        display.chipText = "Disconnected";
        display.chipSeverity = StatusSeverity::inactive;
        break;
    case Kind::connecting:
        display.chipText = "Connecting";
        display.chipSeverity = StatusSeverity::progressing;
        break;
    case Kind::running:
        display.chipText = "Shell";
        display.chipSeverity = StatusSeverity::ok;
        break;
    case Kind::ended:
        display.chipText = "Ended";
        display.chipSeverity = StatusSeverity::inactive;
        display.bannerSeverity = StatusSeverity::inactive;
        // A phase text of "exit 3" reads "Session ended — exit 3"; failed texts are shown without
        // a prefix.
        display.bannerText = "Session ended \u2014 " + phase.text;
        break;
    case Kind::failed:
        display.chipText = "Failed";
        display.chipSeverity = StatusSeverity::error;
        display.bannerSeverity = StatusSeverity::error;
        display.bannerText = phase.text;
        break;
    }
    // Connecting counts as live here, so an attempt that hangs can be stopped too.
    if (phase.kind == Kind::connecting || phase.kind == Kind::running) {
        display.action = Action::disconnect;
        display.actionTitle = "Disconnect";
        display.actionHelp = "End this shell (Ctrl+Shift+D)";
    } else {
        display.action = Action::reconnect;
        display.actionTitle = "Reconnect";
    }
    return display;
}

} // namespace dorvane::exec
