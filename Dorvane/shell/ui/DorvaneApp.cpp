#include "Dorvane/shell/ui/DorvaneApp.h"

#include "Dorvane/components/ui/SymbolIcons.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/fleet/ui/FleetWindow.h"
#include "Dorvane/palette/GlobalNavigationModel.h"
#include "Dorvane/palette/ui/GlobalNavigationView.h"
#include "Dorvane/shell/ui/SettingsView.h"
#include "Dorvane/shell/ui/ShortcutReferenceView.h"
#include "Dorvane/shell/ui/TableCentreView.h"
#include "Dorvane/workspaces/ui/WorkspacesMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QWindow>

namespace dorvane::shell::ui {

using components::ui::qs;

namespace {

const ModeRegistry& withInstalledModes(ModeRegistry& registry, const std::vector<WindowMode>& modes)
{
    for (const auto mode : modes)
        registry.install(mode);
    return registry;
}

} // namespace

DorvaneApp::DorvaneApp(Options options)
    : services_(std::make_unique<ApplicationServices>(std::move(options.services))),
      catalog_(ShortcutCatalog::standard(withInstalledModes(services_->modes(), options.modes))),
      centre_(std::move(options.centre)), fleetProbeLimits_(options.fleetProbeLimits)
{
    if (!centre_)
        centre_ = [this](WindowSelection& selection, const std::string& context, QWidget* parent) {
            return new TableCentreView(selection, context, services_->defaults(), parent);
        };
    createActions();
    connections_.emplace_back(services_->focused().changed.connect([this] { refreshActions(); }));
    connections_.emplace_back(services_->updater().observeCanCheck([this](bool can) {
        canCheckForUpdates_ = can;
        refreshActions();
    }));
    connections_.emplace_back(services_->updater().finished.connect([this](const UpdateCheckResult& result) {
        const QString text = qs(result.message);
        if (!updateMessage_) {
            updateMessage_ = new QMessageBox(QMessageBox::Information, "Check for Updates", text, QMessageBox::Ok);
            updateMessage_->setAttribute(Qt::WA_DeleteOnClose);
        }
        updateMessage_->setIcon(result.outcome == UpdateCheckResult::Outcome::failed ? QMessageBox::Warning
                                                                                    : QMessageBox::Information);
        updateMessage_->setText(text);
        updateMessage_->setInformativeText(result.release && !result.release->link.empty() &&
                                                   result.outcome == UpdateCheckResult::Outcome::updateAvailable
                                               ? qs(result.release->link)
                                               : QString());
        updateMessage_->show();
        Q_EMIT updateCheckFinished(text);
    }));
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &DorvaneApp::focusWindowChanged);
    // Some payloads follow keyboard focus inside the window (a log view's "Find").
    // Queued: focus also moves while a window is being destroyed, which must be over first.
    connect(qApp, &QApplication::focusChanged, this, [this] { focusWindowChanged(QGuiApplication::focusWindow()); },
            Qt::QueuedConnection);
    // The palettes list the store's workspaces and open them, and offer the Fleet window.
    setFleetOpener([this] { openFleetWindow(); });
    setWorkspaceNavigation(
        [this] {
            std::vector<palette::PaletteWorkspace> listed;
            for (const auto& workspace : services_->workspaces().allWorkspaces())
                listed.push_back({workspaces::workspaceIDText(workspace.id), workspace.name});
            return listed;
        },
        [this](const std::string& id) {
            if (const auto parsed = workspaces::parseWorkspaceID(id))
                openWorkspaceWindow(*parsed);
        });
    connections_.emplace_back(services_->workspaces().userChanged.connect([this] { workspacesChanged(); }));
    refreshActions();
}

DorvaneApp::~DorvaneApp()
{
    for (const auto& [context, window] : windows_.windows()) {
        if (window)
            delete window.data();
    }
    delete fleet_.data();
    for (const auto& [id, window] : workspaceWindows_.windows()) {
        if (window)
            delete window.data();
    }
    delete settings_.data();
    delete shortcutWindow_.data();
    delete globalContexts_.data();
    delete globalPalette_.data();
    delete updateMessage_.data();
}

ClusterWindow* DorvaneApp::openClusterWindow(const std::string& context)
{
    auto window = windows_.openOrRaise(
        context,
        [&] {
            auto* made = new ClusterWindow(*this, context);
            connect(made, &ClusterWindow::closed, this, [this, context] { windows_.remove(context); });
            made->show();
            return QPointer<ClusterWindow>(made);
        },
        [](QPointer<ClusterWindow> existing) {
            existing->showNormal();
            existing->raise();
            existing->activateWindow();
        });
    if (window) {
        lastActivated_ = window.data();
        focusWindowChanged(QGuiApplication::focusWindow());
    }
    return window.data();
}

ClusterWindow* DorvaneApp::openDefaultWindow()
{
    return openClusterWindow(services_->sessions().defaultContext().value_or(""));
}

void DorvaneApp::openDefaultWindowWhenRead(std::function<void(ClusterWindow*)> opened)
{
    auto open = [this, opened = std::move(opened)] {
        auto* window = openDefaultWindow();
        if (opened)
            opened(window);
    };
    if (services_->sessions().hasReadContexts()) {
        open();
        return;
    }
    // Opened from the loop, not inside the store's signal.
    contextsRead_ = services_->sessions().contextsChanged.connect([this, open] {
        contextsRead_.disconnect();
        QMetaObject::invokeMethod(this, open, Qt::QueuedConnection);
    });
}

ClusterWindow* DorvaneApp::clusterWindow(const std::string& context) const
{
    const auto found = windows_.find(context);
    return found ? found->data() : nullptr;
}

workspaces::ui::WorkspaceWindow* DorvaneApp::openWorkspaceWindow(const workspaces::WorkspaceID& id)
{
    auto window = workspaceWindows_.openOrRaise(
        id,
        [&] {
            workspaces::ui::WorkspaceWindow::Services services{
                services_->sessions(),
                services_->workspaces(),
                {[this](const workspaces::WorkspaceID& other) { openWorkspaceWindow(other); },
                 [this](const std::string& context) { openClusterWindow(context); }},
                [this](QMainWindow* made) { return menuBarFor(made); }};
            auto* made = new workspaces::ui::WorkspaceWindow(std::move(services), id);
            connect(made, &workspaces::ui::WorkspaceWindow::closed, this, [this, id] { workspaceWindows_.remove(id); });
            made->show();
            return QPointer<workspaces::ui::WorkspaceWindow>(made);
        },
        [](QPointer<workspaces::ui::WorkspaceWindow> existing) {
            existing->showNormal();
            existing->raise();
            existing->activateWindow();
        });
    return window.data();
}

workspaces::ui::WorkspaceWindow* DorvaneApp::workspaceWindow(const workspaces::WorkspaceID& id) const
{
    const auto found = workspaceWindows_.find(id);
    return found ? found->data() : nullptr;
}

void DorvaneApp::createActions()
{
    for (const auto command : allMenuCommands) {
        auto* action = new QAction(this);
        if (const auto keys = menuShortcut(command))
            action->setShortcut(QKeySequence(qs(std::string(*keys)), QKeySequence::PortableText));
        connect(action, &QAction::triggered, this, [this, command] { trigger(command); });
        actions_[command] = action;
    }
    actions_[MenuCommand::quit]->setMenuRole(QAction::QuitRole);
    actions_[MenuCommand::about]->setMenuRole(QAction::AboutRole);
    auto* safety = new QActionGroup(this);
    safety->addAction(actions_[MenuCommand::safetyGuarded]);
    safety->addAction(actions_[MenuCommand::safetyRelaxed]);
    for (const auto mode : allWindowModes) {
        auto* action = new QAction(qs(std::string(title(mode))), this);
        action->setShortcut(QKeySequence(qs(menuShortcut(mode)), QKeySequence::PortableText));
        action->setCheckable(true);
        action->setIcon(components::ui::SymbolIcons::icon(symbolName(mode)));
        connect(action, &QAction::triggered, this, [this, mode](bool checked) {
            runModeToggle(mode, checked, services_->focused().current());
            refreshActions();
        });
        modeActions_[mode] = action;
    }
    detailTabDivider_ = new QAction(this);
    detailTabDivider_->setSeparator(true);
    detailTabDivider_->setVisible(false);
}

void DorvaneApp::ensureDetailTabActions(std::size_t count)
{
    while (detailTabActions_.size() < count) {
        const std::size_t position = detailTabActions_.size();
        auto* action = new QAction(this);
        action->setVisible(false);
        connect(action, &QAction::triggered, this, [this, position] {
            selectDetailTab(position, services_->focused().current());
            refreshActions();
        });
        detailTabActions_.push_back(action);
        for (const auto& menu : viewMenus_)
            if (menu)
                menu->addAction(action);
    }
}

QMenuBar* DorvaneApp::menuBarFor(QMainWindow* window)
{
    auto* bar = new QMenuBar(window);
    auto* file = bar->addMenu("&File");
    file->addAction(action(MenuCommand::newClusterWindow));
    file->addSeparator();
    file->addAction(action(MenuCommand::settings));
    file->addSeparator();
    file->addAction(action(MenuCommand::closeWindow));
    file->addAction(action(MenuCommand::quit));
    auto* view = bar->addMenu("&View");
    view->addAction(action(MenuCommand::toggleInspector));
    view->addSeparator();
    for (const auto& [mode, item] : modeActions_)
        if (services_->modes().isInstalled(mode))
            view->addAction(item);
    view->addSeparator();
    view->addAction(action(MenuCommand::wideColumns));
    view->addAction(action(MenuCommand::metricsColumns));
    view->addSeparator();
    view->addAction(action(MenuCommand::focusFilter));
    view->addAction(action(MenuCommand::showSelectors));
    view->addAction(action(MenuCommand::pauseEventStream));
    if (services_->modes().isInstalled(WindowMode::helm))
        view->addAction(action(MenuCommand::refreshReleases));
    view->addAction(detailTabDivider_);
    for (auto* tab : detailTabActions_)
        view->addAction(tab);
    std::erase_if(viewMenus_, [](const QPointer<QMenu>& menu) { return menu.isNull(); });
    viewMenus_.emplace_back(view);
    // The payloads read live state: the items show it as the menu opens.
    connect(view, &QMenu::aboutToShow, this, [this] { focusWindowChanged(QGuiApplication::focusWindow()); });
    auto* cluster = bar->addMenu("&Cluster");
    auto* safety = cluster->addMenu("Safety Level");
    safety->addAction(action(MenuCommand::safetyGuarded));
    safety->addAction(action(MenuCommand::safetyRelaxed));
    cluster->addSeparator();
    cluster->addAction(action(MenuCommand::reconnect));
    cluster->addAction(action(MenuCommand::stopAllPortForwards));
    auto* go = bar->addMenu("&Go");
    go->addAction(action(MenuCommand::commandPalette));
    go->addSeparator();
    go->addAction(action(MenuCommand::fleetOverview));
    go->addMenu(new workspaces::ui::WorkspacesMenu(
        services_->workspaces(), [this](const workspaces::WorkspaceID& id) { openWorkspaceWindow(id); }, go));
    auto* help = bar->addMenu("&Help");
    help->addAction(action(MenuCommand::keyboardShortcuts));
    help->addSeparator();
    help->addAction(action(MenuCommand::checkForUpdates));
    help->addAction(action(MenuCommand::about));
    return bar;
}

void DorvaneApp::refreshActions()
{
    const auto& focused = services_->focused().current();
    for (const auto& [command, action] : actions_) {
        const auto state = menuItemState(command, focused, canCheckForUpdates_);
        action->setText(qs(state.title));
        action->setEnabled(state.enabled);
        action->setCheckable(state.checkable);
        if (state.checkable)
            action->setChecked(state.checked);
    }
    for (const auto& [mode, item] : modeActions_) {
        const auto state = menuItemState(mode, focused);
        item->setVisible(services_->modes().isInstalled(mode));
        item->setEnabled(state.enabled);
        item->setChecked(state.checked);
    }
    const auto tabs = detailTabItems(focused);
    ensureDetailTabActions(tabs.size());
    detailTabDivider_->setVisible(!tabs.empty());
    for (std::size_t i = 0; i < detailTabActions_.size(); ++i) {
        auto* tab = detailTabActions_[i];
        tab->setVisible(i < tabs.size());
        if (i >= tabs.size())
            continue;
        tab->setText(qs(tabs[i].title));
        tab->setShortcut(tabs[i].shortcut ? QKeySequence(qs(*tabs[i].shortcut), QKeySequence::PortableText)
                                          : QKeySequence());
    }
    // Closing needs a window in front; the shortcut then reaches the window that has focus.
    actions_[MenuCommand::closeWindow]->setEnabled(QApplication::activeWindow() != nullptr);
}

void DorvaneApp::focusWindowChanged(QWindow* window)
{
    ClusterWindow* focusedCluster = nullptr;
    for (const auto& [context, cluster] : windows_.windows()) {
        if (cluster && window && cluster->windowHandle() == window)
            focusedCluster = cluster.data();
    }
    if (focusedCluster)
        lastActivated_ = focusedCluster;
    else if (!window)
        focusedCluster = lastActivated_.data(); // no focus window, as without a window manager
    std::optional<FocusedValueRegistry::PublisherId> publisher;
    if (focusedCluster) {
        publisher = reinterpret_cast<FocusedValueRegistry::PublisherId>(focusedCluster);
        // Payloads read live state: publish afresh before the menus look.
        services_->focused().publish(*publisher, focusedCluster->payloads());
    }
    services_->focused().setFocused(publisher);
    refreshActions();
}

void DorvaneApp::trigger(MenuCommand command)
{
    switch (command) {
    case MenuCommand::about:
        showAbout();
        return;
    case MenuCommand::checkForUpdates:
        checkForUpdates();
        return;
    case MenuCommand::settings:
        openSettings();
        return;
    case MenuCommand::closeWindow:
        if (auto* window = QApplication::activeWindow())
            window->close();
        return;
    case MenuCommand::quit:
        QApplication::closeAllWindows();
        QApplication::quit();
        return;
    case MenuCommand::keyboardShortcuts:
        if (!runMenuCommand(command, services_->focused().current()))
            openShortcutReference();
        return;
    case MenuCommand::fleetOverview:
        openFleetWindow();
        return;
    case MenuCommand::newClusterWindow:
    case MenuCommand::commandPalette:
        if (!runMenuCommand(command, services_->focused().current()))
            openGlobalNavigation(command == MenuCommand::newClusterWindow);
        return;
    default:
        runMenuCommand(command, services_->focused().current());
        refreshActions();
        return;
    }
}

fleet::ui::FleetWindow* DorvaneApp::fleetWindow() const { return fleet_.data(); }

fleet::ui::FleetWindow* DorvaneApp::openFleetWindow()
{
    if (!fleet_) {
        fleet::ui::FleetWindow::Options options;
        options.environment = services_->environment();
        options.sessions = &services_->sessions();
        options.defaults = &services_->defaults();
        options.openContext = [this](const std::string& context) { openClusterWindow(context); };
        options.probeLimits = fleetProbeLimits_;
        fleet_ = new fleet::ui::FleetWindow(std::move(options));
        // Its own short menu bar: the cluster windows' View items (Ctrl+R among them) mean nothing here.
        auto* bar = new QMenuBar(fleet_);
        auto* file = bar->addMenu("&File");
        file->addAction(action(MenuCommand::settings));
        file->addSeparator();
        file->addAction(action(MenuCommand::closeWindow));
        file->addAction(action(MenuCommand::quit));
        // The window's own filter command, on the key every window's filter takes.
        auto* filter = bar->addMenu("&View")->addAction("Filter");
        filter->setShortcut(QKeySequence(qs(std::string(*menuShortcut(MenuCommand::focusFilter))), QKeySequence::PortableText));
        connect(filter, &QAction::triggered, fleet_, &fleet::ui::FleetWindow::focusFilter);
        bar->addMenu("&Go")->addAction(action(MenuCommand::fleetOverview));
        fleet_->setMenuBar(bar);
    }
    fleet_->show();
    fleet_->raise();
    fleet_->activateWindow();
    return fleet_;
}

void DorvaneApp::setWorkspaceNavigation(std::function<std::vector<palette::PaletteWorkspace>()> list,
                                        std::function<void(const std::string&)> open)
{
    workspaces_ = std::move(list);
    openWorkspace_ = std::move(open);
    workspacesChanged();
}

std::vector<palette::PaletteWorkspace> DorvaneApp::paletteWorkspaces() const
{
    return workspaces_ ? workspaces_() : std::vector<palette::PaletteWorkspace>{};
}

void DorvaneApp::openWorkspace(const std::string& workspaceID)
{
    if (openWorkspace_)
        openWorkspace_(workspaceID);
}

void DorvaneApp::workspacesChanged()
{
    for (const auto& window : {globalContexts_, globalPalette_})
        if (auto* view = qobject_cast<palette::ui::GlobalNavigationView*>(window.data()))
            view->model().workspacesChanged();
}

void DorvaneApp::setFleetOpener(std::function<void()> open) { openFleet_ = std::move(open); }

QWidget* DorvaneApp::globalNavigationWindow(bool contextsOnly) const
{
    return contextsOnly ? globalContexts_.data() : globalPalette_.data();
}

QWidget* DorvaneApp::openGlobalNavigation(bool contextsOnly)
{
    auto& window = contextsOnly ? globalContexts_ : globalPalette_;
    if (!window) {
        // The view closes itself through its window; the pointer is set before it can be asked to.
        auto self = std::make_shared<QPointer<QWidget>>();
        palette::GlobalNavigationActions actions;
        actions.openContext = [this](const std::string& name) { openClusterWindow(name); };
        actions.openWorkspace = [this](const std::string& id) { openWorkspace(id); };
        if (openFleet_ && !contextsOnly)
            actions.openFleet = openFleet_;
        actions.dismiss = [self] {
            if (*self)
                (*self)->close();
        };
        auto model = std::make_unique<palette::GlobalNavigationModel>(
            contextsOnly, services_->environment(), [this] { return paletteWorkspaces(); }, std::move(actions));
        auto* view = new palette::ui::GlobalNavigationView(std::move(model));
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->setWindowTitle(contextsOnly ? "New Cluster Window" : "Command Palette");
        *self = view;
        window = view;
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window.data();
}

void DorvaneApp::openSettings()
{
    if (!settings_) {
        settings_ = new SettingsView(services_->defaults());
        settings_->setAttribute(Qt::WA_DeleteOnClose);
    }
    settings_->show();
    settings_->raise();
    settings_->activateWindow();
}

void DorvaneApp::openShortcutReference()
{
    if (!shortcutWindow_) {
        auto* window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle("Keyboard Shortcuts");
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(12, 12, 12, 12);
        auto* panel = new ShortcutReferenceView(catalog_, window);
        connect(panel, &ShortcutReferenceView::closeRequested, window, &QWidget::close);
        layout->addWidget(panel);
        shortcutWindow_ = window;
    }
    shortcutWindow_->show();
    shortcutWindow_->raise();
    shortcutWindow_->activateWindow();
}

void DorvaneApp::showAbout()
{
    QMessageBox::about(QApplication::activeWindow(), "About Dorvane",
                       QStringLiteral("<h3>Dorvane</h3><p>Version %1</p><p>A desktop client for Kubernetes clusters.</p>")
                           .arg(qs(services_->updater().releaseVersion()).toHtmlEscaped()));
}

QMessageBox* DorvaneApp::updateMessage() const { return updateMessage_.data(); }

void DorvaneApp::checkForUpdates() { services_->updater().checkForUpdates(); }

} // namespace dorvane::shell::ui
