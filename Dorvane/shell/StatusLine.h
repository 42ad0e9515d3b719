// The one-line status at the foot of a cluster window's sidebar: what the window watches live and
// how its connection stands.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/components/ConnectionDisplayState.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/shell/WindowMode.h"

#include <optional>
#include <string>

namespace dorvane::shell {

/// The state of the list the main table shows, from whichever watcher serves it.
struct MainListState {
    enum class Case { idle, connecting, watching, reconnecting, failed, gone };
    Case kind = Case::idle;
    std::string message; // reconnecting, failed and gone

    static MainListState of(const ClusterSession& session);
};

struct StatusLineInputs {
    ClusterSession::ConnectionPhase phase = ClusterSession::ConnectionPhase::idle();
    MainListState list;
    std::optional<client::ResourceKind> selectedKind;
    std::optional<ClusterSession::NamespaceScope> namespaceScope;
    bool hasSelectors = false;
    std::optional<WindowMode> activeMode;

    static StatusLineInputs of(const ClusterSession& session, std::optional<WindowMode> activeMode);
};

struct StatusLine {
    using Badge = components::ConnectionDisplayState;

    /// Set while a mode pane reports its own state: the badge is then not shown.
    std::optional<WindowMode> modeNote;
    Badge badge = Badge::idle;
    std::string text;
    std::string tooltip;

    bool operator==(const StatusLine&) const = default;

    static StatusLine of(const StatusLineInputs& inputs);
};

} // namespace dorvane::shell
