// What a cluster window shows in its detail column while its session is not connected.
#pragma once

#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/session/KubeContextEntry.h"

#include <optional>
#include <string>
#include <vector>

namespace dorvane::shell {

struct ConnectionStateContent {
    enum class Layout { none, progress, placeholder };
    enum class Action { retry, searchContexts };

    Layout layout = Layout::none;
    std::string title;
    std::optional<std::string> subtitle; // progress only: the server being reached
    std::string symbol;                  // placeholder only
    std::string description;             // placeholder only
    std::string detail;                  // placeholder only: the phase's message
    std::vector<Action> actions;         // primary first

    bool operator==(const ConnectionStateContent&) const = default;

    static ConnectionStateContent of(const ClusterSession::ConnectionPhase& phase,
                                     const std::vector<KubeContextEntry>& contexts,
                                     const std::optional<std::string>& currentContextName);
};

/// The server text of the current context's first entry; none without a name, an entry or a server.
std::optional<std::string> currentServerDisplay(const std::vector<KubeContextEntry>& contexts,
                                                const std::optional<std::string>& currentContextName);

} // namespace dorvane::shell
