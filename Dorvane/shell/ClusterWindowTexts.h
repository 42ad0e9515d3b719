// The texts of a cluster window's frame: its title, its subtitle and the namespace scope menu.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/shell/WindowMode.h"

#include <optional>
#include <string>
#include <vector>

namespace dorvane::shell {

/// What the frame's texts are computed from: the session's choices and the window's mode.
struct WindowScope {
    std::optional<client::ResourceKind> selectedKind;
    std::optional<ClusterSession::NamespaceScope> namespaceScope;
    std::optional<WindowMode> activeMode;
    bool namespaceNamesKnown = false;
};

/// The current context's name, or "Dorvane" without one.
std::string windowTitle(const std::optional<std::string>& currentContextName);

/// "Pod · default", "Node", "Cluster-wide · Live Events", "default · Helm Releases", ...
std::string windowSubtitle(const WindowScope& scope);

struct NamespaceMenuState {
    std::string title;
    bool enabled = false;
    std::string tooltip;
    bool operator==(const NamespaceMenuState&) const = default;
};

NamespaceMenuState namespaceMenuState(const WindowScope& scope);

/// The namespace picker's value: "*" for all namespaces, the name of a named one, "" for none.
std::string namespacePickerValue(const std::optional<ClusterSession::NamespaceScope>& scope);
/// What writing `value` into the picker chooses; none for the empty text, which is ignored.
std::optional<ClusterSession::NamespaceScope> namespaceScopeForPickerValue(const std::string& value);

} // namespace dorvane::shell
