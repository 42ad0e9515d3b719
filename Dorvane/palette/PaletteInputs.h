// What the palette's result engine reads of its window: the session's catalogue, favourites,
// namespaces, contexts, scope, selectors and listed objects, and the workspaces and modes the
// window offers. Taken afresh for every computation of the list.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/palette/CommandPaletteResult.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/shell/WindowMode.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::palette {

struct PaletteInputs {
    /// Visits the objects the window lists, in list order: id, name, namespace.
    using ObjectVisitor =
        std::function<void(std::string_view id, std::string_view name, const std::optional<std::string>& namespaceName)>;

    std::vector<client::ResourceKind> catalog;
    std::vector<client::ResourceKind> favoriteKinds;
    std::vector<std::string> namespaceNames;
    std::vector<std::string> contextNames; // in context-name order
    std::optional<std::string> currentContextName;
    std::optional<ClusterSession::NamespaceScope> namespaceScope;
    std::optional<std::string> labelSelector;
    std::optional<std::string> fieldSelector;
    std::optional<client::ResourceKind> selectedKind;
    std::function<void(const ObjectVisitor&)> forEachListedObject;
    std::vector<PaletteWorkspace> workspaces;
    std::vector<shell::WindowMode> modes;

    /// The session's state now; its listed objects are read from the session when visited, so
    /// the inputs must not outlive it.
    static PaletteInputs of(const ClusterSession& session, std::vector<PaletteWorkspace> workspaces,
                            std::vector<shell::WindowMode> modes);
};

} // namespace dorvane::palette
