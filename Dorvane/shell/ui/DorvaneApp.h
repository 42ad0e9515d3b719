// The application: its services, its cluster windows by context, the settings and shortcut
// windows, and the menu commands every window's menu bar shares, enabled by the focused window's
// payloads.
#pragma once

#include "Dorvane/client/TransportLimits.h"
#include "Dorvane/palette/CommandPaletteResult.h"
#include "Dorvane/shell/ApplicationServices.h"
#include "Dorvane/shell/MenuCommands.h"
#include "Dorvane/shell/ShortcutCatalog.h"
#include "Dorvane/shell/WindowRegistry.h"
#include "Dorvane/shell/ui/ClusterWindow.h"
#include "Dorvane/workspaces/ui/WorkspaceWindow.h"

#include <QObject>
#include <QPointer>

#include <boost/signals2/connection.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QMessageBox;
class QWindow;

namespace dorvane::fleet::ui {
class FleetWindow;
}

namespace dorvane::shell::ui {

class DorvaneApp : public QObject {
    Q_OBJECT
public:
    struct Options {
        ApplicationServices::Options services;
        /// The centre of a connected window; the resource tables when empty.
        ClusterWindow::CentreFactory centre;
        /// The modes whose panes the application offers from the start.
        std::vector<WindowMode> modes;
        /// The limits of the Fleet window's probes (a short read deadline in tests).
        client::TransportLimits fleetProbeLimits = client::TransportLimits::standard();
    };

    /// Makes the services (see ApplicationServices); opens no window and contacts nothing.
    explicit DorvaneApp(Options options);
    ~DorvaneApp() override;

    ApplicationServices& services() { return *services_; }
    const ShortcutCatalog& shortcutCatalog() const { return catalog_; }
    const ClusterWindow::CentreFactory& centreFactory() const { return centre_; }

    /// The window of the context, raised when it is open, else made and shown.
    ClusterWindow* openClusterWindow(const std::string& context);
    /// The window of the kubeconfig's default context, or of the empty name without one.
    ClusterWindow* openDefaultWindow();
    /// Opens the default window once the kubeconfig's contexts are in (at once when they are; the
    /// read runs off the main thread) and hands it to `opened`.
    void openDefaultWindowWhenRead(std::function<void(ClusterWindow*)> opened = {});
    ClusterWindow* clusterWindow(const std::string& context) const;
    std::size_t clusterWindowCount() const { return windows_.size(); }

    /// The window of the workspace, raised when it is open, else made and shown.
    workspaces::ui::WorkspaceWindow* openWorkspaceWindow(const workspaces::WorkspaceID& id);
    workspaces::ui::WorkspaceWindow* workspaceWindow(const workspaces::WorkspaceID& id) const;
    std::size_t workspaceWindowCount() const { return workspaceWindows_.size(); }

    /// A menu bar of the shared actions for `window`.
    QMenuBar* menuBarFor(QMainWindow* window);
    QAction* action(MenuCommand command) const { return actions_.at(command); }
    QAction* modeAction(WindowMode mode) const { return modeActions_.at(mode); }

    /// The one Fleet window, made on first use, shown and raised (the palette's "Fleet" entry too).
    fleet::ui::FleetWindow* openFleetWindow();
    fleet::ui::FleetWindow* fleetWindow() const;
    /// Where workspaces come from and how one opens: every list of workspaces (the palettes) reads
    /// `list`, built-in ones first; without it none are listed. `workspacesChanged` tells the open
    /// navigation windows that the list changed.
    void setWorkspaceNavigation(std::function<std::vector<palette::PaletteWorkspace>()> list,
                                std::function<void(const std::string& workspaceID)> open);
    std::vector<palette::PaletteWorkspace> paletteWorkspaces() const;
    void openWorkspace(const std::string& workspaceID);
    void workspacesChanged();
    /// How the fleet overview opens; without it the navigation window offers no "Fleet" row.
    void setFleetOpener(std::function<void()> open);

    /// The stand-alone "New Cluster Window" (contexts only) or "Command Palette" window, raised
    /// when it is open.
    QWidget* openGlobalNavigation(bool contextsOnly);
    QWidget* globalNavigationWindow(bool contextsOnly) const;

    void openSettings();
    void openShortcutReference();
    void showAbout();
    void checkForUpdates();
    QWidget* settingsWindow() const { return settings_; }
    QWidget* shortcutWindow() const { return shortcutWindow_; }
    /// The last update check's answer as shown, while its box is open.
    QMessageBox* updateMessage() const;

Q_SIGNALS:
    void updateCheckFinished(const QString& message);

private:
    void createActions();
    void refreshActions();
    void focusWindowChanged(QWindow* window);
    void trigger(MenuCommand command);
    // Tab items are made as lists grow and shared by every window's View menu.
    void ensureDetailTabActions(std::size_t count);

    std::unique_ptr<ApplicationServices> services_;
    ShortcutCatalog catalog_;
    ClusterWindow::CentreFactory centre_;
    WindowRegistry<std::string, QPointer<ClusterWindow>> windows_;
    WindowRegistry<workspaces::WorkspaceID, QPointer<workspaces::ui::WorkspaceWindow>> workspaceWindows_;
    // The cluster window last opened, raised or focused: the menus act on it while no window has focus.
    QPointer<ClusterWindow> lastActivated_;
    std::map<MenuCommand, QAction*> actions_;
    // One checkable item per mode, Ctrl+Alt and its position; shown once the mode is installed.
    std::map<WindowMode, QAction*> modeActions_;
    QAction* detailTabDivider_ = nullptr;
    std::vector<QAction*> detailTabActions_;
    std::vector<QPointer<QMenu>> viewMenus_;
    client::TransportLimits fleetProbeLimits_;
    QPointer<fleet::ui::FleetWindow> fleet_;
    QPointer<QWidget> settings_;
    QPointer<QWidget> shortcutWindow_;
    QPointer<QWidget> globalContexts_;
    QPointer<QWidget> globalPalette_;
    std::function<std::vector<palette::PaletteWorkspace>()> workspaces_;
    std::function<void(const std::string&)> openWorkspace_;
    std::function<void()> openFleet_;
    QPointer<QMessageBox> updateMessage_;
    bool canCheckForUpdates_ = false;
    std::vector<boost::signals2::scoped_connection> connections_;
    boost::signals2::scoped_connection contextsRead_;
};

} // namespace dorvane::shell::ui
