/*
 * Flattens a port forward into the ready-made strings and flags of one panel row, and words the
 * toolbar title from a count. Nothing is kept between calls: a row is a snapshot and has to be
 * built again when its forward changes.
 */
#include "Dorvane/stores/ForwardRowDisplay.h"

namespace dorvane {

ForwardRowDisplay ForwardRowDisplay::of(const PortForwardCenter::Forward& forward)
{
    ForwardRowDisplay row;
    const std::string port = std::to_string(forward.localPort);
    row.address = "localhost:" + port;
    row.target = forward.destination.namespaceName() + "/" + forward.destination.targetLabel();
    const bool service = std::holds_alternative<PortForwardCenter::Destination::Service>(forward.destination.value);
    // A forward to anything but a Service gets no via, even when a resolved pod is recorded.
    if (service && forward.lastResolvedPod)
        row.via = "via " + *forward.lastResolvedPod;
    if (forward.isReconnecting) {
        // Tested before isDead, so a forward with both flags set reads as reconnecting.
        row.state = StateKind::reconnecting;
        row.stateText = "Reconnecting\u2026";
    } else if (forward.isDead) {
        row.state = StateKind::failed;
        row.stateText = "Failed";
    } else if (forward.activeConnections < 1) {
        row.state = StateKind::idle;
        row.stateText = "Idle";
    } else {
        row.state = StateKind::active;
        row.stateText = std::to_string(forward.activeConnections) + " active";
    }
    row.showsRestart = forward.isDead && !forward.isReconnecting;
    // Looks at isDead alone, so a forward both dead and reconnecting offers neither restart nor
    // open.
    row.canOpen = !forward.isDead;
    row.openURL = "http://127.0.0.1:" + port;
    row.openHelp = "Open http://localhost:" + port + " in the browser";
    row.kubectlCommand = forward.kubectlCommand();
    row.error = forward.lastError;
    return row;
}

std::string ForwardRowDisplay::toolbarTitle(std::size_t forwardCount)
{
    if (forwardCount == 0)
        return "Forwards";
    return "Forwards \u00B7 " + std::to_string(forwardCount);
}

} // namespace dorvane
