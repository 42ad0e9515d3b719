// What one row of the port-forward panel shows for a forward, and the title of the toolbar button
// that opens the panel.
#pragma once

#include "Dorvane/stores/PortForwardCenter.h"

#include <cstddef>
#include <optional>
#include <string>

namespace dorvane {

struct ForwardRowDisplay {
    /// The state of the chip, the first that holds, in this order.
    enum class StateKind { reconnecting, failed, idle, active };

    std::string address;                  // "localhost:8080"
    std::string target;                   // "default/web-0:80", "default/svc/web:80"
    std::optional<std::string> via;       // "via web-0", only for a Service forward that has reached one
    StateKind state = StateKind::idle;
    std::string stateText;                // "Reconnecting…", "Failed", "Idle", "2 active"
    bool showsRestart = false;            // dead and not reconnecting
    bool canOpen = true;                  // not dead
    std::string openURL;                  // "http://127.0.0.1:8080"
    std::string openHelp;                 // "Open http://localhost:8080 in the browser"
    std::string kubectlCommand;
    std::optional<std::string> error;     // the warning banner's text

    static ForwardRowDisplay of(const PortForwardCenter::Forward& forward);

    /// "Forwards", or "Forwards · <n>" while any run.
    static std::string toolbarTitle(std::size_t forwardCount);
};

} // namespace dorvane
