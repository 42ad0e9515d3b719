// The state and rules of a stand-alone navigation window ("New Cluster Window", "Command
// Palette"): the kubeconfig's contexts as last read, the query, the keyboard highlight and what
// opening a row does. It knows no session. Main thread only.
#pragma once

#include "Dorvane/palette/GlobalNavigationResult.h"
#include "Dorvane/palette/PaletteSelection.h"
#include "Platform/async/Signal.h"
#include "Platform/system/EnvironmentVariables.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::palette {

/// What opening a row does. Without `openFleet` the fleet row is not offered. `dismiss` closes
/// the window.
struct GlobalNavigationActions {
    std::function<void(const std::string& contextName)> openContext;
    std::function<void(const std::string& workspaceID)> openWorkspace;
    std::function<void()> openFleet;
    std::function<void()> dismiss;
};

class GlobalNavigationModel {
public:
    GlobalNavigationModel(bool contextsOnly, EnvironmentVariables environment,
                          std::function<std::vector<PaletteWorkspace>()> workspaces, GlobalNavigationActions actions);

    bool contextsOnly() const { return contextsOnly_; }
    /// The window is shown: the kubeconfig is read, the highlight reconciled.
    void present();
    /// Reads the kubeconfig at its default location again (synchronously; it is one small file).
    void loadContexts();
    /// The workspaces changed elsewhere: the rows follow.
    void workspacesChanged() { update(); }

    const std::string& query() const { return query_; }
    void setQuery(std::string query);
    const std::vector<std::string>& contexts() const { return contexts_; }
    const std::optional<std::string>& error() const { return error_; }

    std::vector<GlobalNavigationResult> results() const;
    std::vector<std::string> resultIDs() const;
    std::optional<std::string> highlightedID() const;

    void moveSelection(int offset);
    void openHighlighted();
    /// Opens the row's window, then dismisses this one.
    void open(const GlobalNavigationResult& result);

    std::string placeholder() const;
    /// "No matches. Try another name." while nothing is listed for a typed query.
    std::optional<std::string> noMatchesText() const;
    /// The failed read's message, else the empty kubeconfig's; none while contexts are listed.
    std::optional<std::string> kubeconfigMessage() const;

    async::Signal<void()> changed;

private:
    void update();

    bool contextsOnly_;
    EnvironmentVariables environment_;
    std::function<std::vector<PaletteWorkspace>()> workspaces_;
    GlobalNavigationActions actions_;
    std::string query_;
    std::vector<std::string> contexts_;
    std::optional<std::string> error_;
    PaletteSelection selection_;
};

} // namespace dorvane::palette
