/*
 * Builds a cluster window around one leased session and keeps its pages, inspector, shell and menu
 * commands in step with it. Signals of the session and of the window's selection lead to
 * refresh(), which reads the current values, picks the page, creates or drops the panes of the
 * modes, and ends with updateExecTarget() and publish(). Changes that matter only to the menus
 * call publish() directly. The panes of a mode go when it ends, while its model stays until the
 * window is torn down. Teardown has a fixed order: connections, widgets, shell, models, selection
 * and last the lease.
 */
#include "Dorvane/shell/ui/ClusterWindow.h"
#include "Dorvane/components/ui/Utf8Text.h"

#include "Dorvane/certificates/CertificatesModel.h"
#include "Dorvane/certificates/ui/CertificateDetailView.h"
#include "Dorvane/certificates/ui/CertificatesView.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/FocusBoundFilter.h"
#include "Dorvane/components/ui/SymbolIcons.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/details/ui/GenericDetailView.h"
#include "Dorvane/detector/ClusterTopologyModel.h"
#include "Dorvane/detector/StuckDeleteModel.h"
#include "Dorvane/detector/ui/ClusterTopologyView.h"
#include "Dorvane/detector/ui/StuckDeleteDetail.h"
#include "Dorvane/detector/ui/StuckDeleteView.h"
#include "Dorvane/detector/ui/TopologyNodeDetail.h"
#include "Dorvane/events/FirehoseModel.h"
#include "Dorvane/events/ui/FirehoseDetail.h"
#include "Dorvane/events/ui/FirehoseView.h"
#include "Dorvane/exec/SelectedDetailExecLifetime.h"
#include "Dorvane/helm/HelmModel.h"
#include "Dorvane/helm/ui/HelmDetail.h"
#include "Dorvane/helm/ui/HelmView.h"
#include "Dorvane/palette/CommandPaletteModel.h"
#include "Dorvane/palette/ui/CommandPaletteView.h"
#include "Dorvane/palette/ui/PaletteOverlay.h"
#include "Dorvane/exec/SelectedDetailExecOwner.h"
#include "Dorvane/exec/ui/ExecHostedSurface.h"
#include "Dorvane/shell/ClusterWindowTexts.h"
#include "Dorvane/shell/MenuCommands.h"
#include "Dorvane/shell/ui/ConnectionStateView.h"
#include "Dorvane/shell/ui/DorvaneApp.h"
#include "Dorvane/shell/ui/InspectorView.h"
#include "Dorvane/shell/ui/ShortcutReferenceView.h"
#include "Dorvane/shell/ui/SidebarView.h"
#include "Dorvane/shell/ui/TableCommands.h"
#include "Dorvane/stores/ui/PortForwardToolbarButton.h"
#include "Dorvane/tables/ui/SafetyLevelToolbarButton.h"
#include "Dorvane/tables/ui/TableViewFrame.h"
#include "Dorvane/yaml/ui/YAMLTabView.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace dorvane::shell::ui {

using components::ui::qs;

// The order of construction follows who needs whom: the lease comes before the selection that
// observes its session, and the shell's owner before the inspector that is handed a pointer to it.
// Signals are connected near the end, because refresh() touches nearly every widget made here.
ClusterWindow::ClusterWindow(DorvaneApp& app, std::string context, QWidget* parent)
    : QMainWindow(parent), app_(app), context_(std::move(context))
{
    // Closing destroys the window, so closeEvent() is the last chance to keep it open.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1280, 800);
    lease_ = app_.services().sessions().acquire(context_);
    selection_ = std::make_unique<WindowSelection>(lease_.get(), app_.services().modes());
    execOwner_ = std::make_unique<exec::SelectedDetailExecOwner>(
        exec::ExecTerminalModel::create({}, {}, exec::ui::ExecHostedSurface::factory()));
    execLifetime_ = std::make_unique<exec::SelectedDetailExecLifetime>(*execOwner_);
    setMenuBar(app_.menuBarFor(this));

    auto* toolbar = addToolBar("Window");
    toolbar->setObjectName("windowToolbar");
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar->setIconSize(QSize(18, 18));
    // The expanding spacer takes all free width and so pushes the actions after it to the right
    // end of the toolbar.
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    inspectorToggle_ = toolbar->addAction("Show inspector");
    inspectorToggle_->setToolTip(QStringLiteral("Show or hide the inspector (%1)")
                                     .arg(QKeySequence(qs(std::string(*menuShortcut(MenuCommand::toggleInspector))))
                                              .toString(QKeySequence::NativeText)));
    // The toggle negates what is on screen, not the user's bare wish: a wanted inspector without
    // content counts as hidden here.
    connect(inspectorToggle_, &QAction::triggered, this,
            [this] { selection_->setInspectorPresented(!selection_->inspectorPresented()); });
    viewButton_ = new QToolButton(toolbar);
    viewButton_->setText("View");
    viewButton_->setAccessibleName("View");
    viewButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    viewButton_->setPopupMode(QToolButton::InstantPopup);
    viewButton_->setAutoRaise(true);
    viewButton_->setMenu(new QMenu(viewButton_));
    // The menu is filled on each opening, so it offers the modes available at that moment.
    connect(viewButton_->menu(), &QMenu::aboutToShow, this, [this] { buildViewMenu(); });
    toolbar->addWidget(viewButton_);
    safetyButton_ = new tables::ui::SafetyLevelToolbarButton(*lease_, toolbar);
    toolbar->addWidget(safetyButton_);
    forwardsButton_ = new dorvane::ui::PortForwardToolbarButton(lease_.get(), toolbar);
    toolbar->addWidget(forwardsButton_);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    sidebar_ = new SidebarView(*selection_, [this](const std::string& name) { app_.openClusterWindow(name); }, splitter_);
    sidebar_->setMinimumWidth(200);

    detail_ = new QWidget(splitter_);
    detail_->setMinimumWidth(460);
    auto* detailLayout = new QVBoxLayout(detail_);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    auto* header = new QWidget(detail_);
    header->setObjectName("detailHeader");
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(8, 6, 12, 6);
    headerLayout->setSpacing(8);
    namespaceButton_ = new QToolButton(header);
    namespaceButton_->setAccessibleName("Namespace");
    namespaceButton_->setPopupMode(QToolButton::InstantPopup);
    namespaceButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    namespaceButton_->setAutoRaise(true);
    // This call needs the inspector action, the view button and the namespace button, so it can
    // come no earlier than here.
    inkForAppearance();
    namespaceButton_->setMenu(new QMenu(namespaceButton_));
    namespaceChoices_ = new QActionGroup(namespaceButton_->menu());
    connect(namespaceButton_->menu(), &QMenu::aboutToShow, this, [this] { buildNamespaceMenu(); });
    headerLayout->addWidget(namespaceButton_);
    subtitle_ = new components::ui::TokenLabel(QString(), components::ui::DesignTokens::callout(),
                                               components::SystemColor::secondary, header);
    subtitle_->setAccessibleName("Subtitle");
    headerLayout->addWidget(subtitle_);
    headerLayout->addStretch();
    detailLayout->addWidget(header);
    auto* rule = new QFrame(detail_);
    rule->setFrameShape(QFrame::HLine);
    rule->setForegroundRole(QPalette::Mid);
    detailLayout->addWidget(rule);

    pages_ = new QStackedWidget(detail_);
    // When the window has no connection, this page can open the palette already seeded for
    // choosing another context.
    connectionState_ = new ConnectionStateView(lease_.get(), [this] { showPalette("ctx "); }, pages_);
    pages_->addWidget(connectionState_);
    // The centre is built by the application's factory, so this window knows it only as a widget
    // and finds the tables in it by searching its children.
    centre_ = app_.centreFactory()(*selection_, context_, pages_);
    pages_->addWidget(centre_);
    // Only tables that exist now are connected. A column switch changes the table commands in the
    // menus and nothing that refresh() sets, so publishing is enough.
    for (auto* table : centre_->findChildren<tables::ui::TableViewFrame*>())
        connect(table, &tables::ui::TableViewFrame::columnSwitchesChanged, this, [this] { publish(); });
    detailLayout->addWidget(pages_, 1);

    inspector_ = new InspectorView(*selection_, execOwner_.get(), splitter_);
    connect(inspector_, &InspectorView::tabsChanged, this, [this] { publish(); });
    inspector_->setMinimumWidth(380);
    inspector_->setMaximumWidth(640);
    // Hidden until refresh() finds that the selection wants it and has something to show.
    inspector_->hide();
    splitter_->setSizes({240, 700, 420});
    // Index 1 is the detail pane: it takes the extra width when the window grows, while the
    // sidebar and the inspector keep theirs.
    splitter_->setStretchFactor(1, 1);
    setCentralWidget(splitter_);

    auto& session = *lease_;
    // All of these share one handler that reads everything anew, so it does not matter which
    // signal arrives first or how many arrive for one change.
    for (auto* signal : {&session.phaseChanged, &session.currentContextNameChanged, &session.selectedKindChanged,
                         &session.namespaceScopeChanged, &session.listedNamespacesChanged,
                         &session.namespaceWatcherChanged, &session.safetyLevelChanged, &session.dynamicClientChanged,
                         &session.activeMainWatcherChanged})
        connections_.emplace_back(signal->connect([this] { refresh(); }));
    // The number of forwards appears only in the published commands, so the pages need no refresh.
    connections_.emplace_back(session.portForwards().forwardsChanged.connect([this] { publish(); }));
    connections_.emplace_back(selection_->changed.connect([this] { refresh(); }));
    // The selection reports no initial values, so the first state has to be pulled in here.
    refresh();
}

// Repeats the teardown of closeEvent() for a window that is destroyed without being closed. After
// a close the pointers are already empty and the steps find nothing left to delete.
ClusterWindow::~ClusterWindow()
{
    // The menus must not keep actions on a window that is gone; views observing the selection and
    // the session go before them.
    app_.services().focused().withdraw(reinterpret_cast<FocusedValueRegistry::PublisherId>(this));
    // Disconnecting first keeps signals raised during the teardown from running refresh() on
    // widgets that are half gone.
    connections_.clear();
    // Also a palette closed a moment ago and not yet deleted: its model reads the selection.
    qDeleteAll(findChildren<palette::ui::PaletteOverlay*>(Qt::FindDirectChildrenOnly));
    // The splitter goes with everything in it: sidebar, pages, inspector and the panes of a mode.
    // They hold references to the selection, the models and the shell's owner, which are therefore
    // released only afterwards.
    delete takeCentralWidget();
    // The toolbar is not part of the central widget, so its two buttons that were given the
    // session are deleted on their own.
    delete safetyButton_.data();
    delete forwardsButton_.data();
    releaseExec();
    firehose_.reset();
    certificates_.reset();
    helm_.reset();
    detector_.reset();
    topology_.reset();
    selection_.reset();
}

QString ClusterWindow::subtitle() const { return subtitle_->text(); }

// Pixmaps are tinted once and do not follow the palette, so this runs at construction and again
// after every palette change.
void ClusterWindow::inkForAppearance()
{
    // The toolbar's and the header's symbols in the text colour, so that they read in the dark too.
    const QPalette shown = palette();
    const QColor ink = components::ui::DesignTokens::color(components::SystemColor::secondary, shown);
    const auto tinted = [&](std::string_view symbol, int size) {
        // The device pixel ratio lets the symbol be drawn at the screen's real resolution.
        return QIcon(components::ui::SymbolIcons::tintedPixmap(symbol, size, ink, devicePixelRatioF()));
    };
    inspectorToggle_->setIcon(tinted("sidebar.right", 16));
    viewButton_->setIcon(tinted("rectangle.3.group", viewButton_->iconSize().height()));
    namespaceButton_->setIcon(tinted("folder", namespaceButton_->iconSize().height()));
    // Room for the menu arrow after the text, not over it. A style sheet keeps the palette of the
    // appearance it was applied in, so it names the text colours and is applied anew on a change.
    namespaceButton_->setStyleSheet(
        QStringLiteral("QToolButton { padding: 3px 20px 3px 6px; color: %1; }"
                       "QToolButton:disabled { color: %2; }"
                       "QToolButton::menu-indicator { subcontrol-origin: padding; subcontrol-position: right center; "
                       "right: 5px; }")
            .arg(shown.color(QPalette::Active, QPalette::ButtonText).name(),
                 shown.color(QPalette::Disabled, QPalette::ButtonText).name()));
}

// A palette change can arrive while the constructor is still running. The namespace button is the
// last of the three that inkForAppearance() needs, so its presence stands for all of them.
void ClusterWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && namespaceButton_)
        inkForAppearance();
}

// Tears the window down while it still exists as an object, so that the session is let go at the
// moment of closing and not whenever the deferred deletion happens.
void ClusterWindow::closeEvent(QCloseEvent* event)
{
    // Asked before anything is released: a refusal leaves the window exactly as it was, with its
    // connections and views intact.
    if (!editing::ui::YAMLTabView::confirmLeaving(this)) {
        event->ignore();
        return;
    }
    app_.services().focused().withdraw(reinterpret_cast<FocusedValueRegistry::PublisherId>(this));
    // From here on no signal of the session or the selection reaches this window.
    connections_.clear();
    // Also a palette closed a moment ago and not yet deleted: its model reads the selection.
    qDeleteAll(findChildren<palette::ui::PaletteOverlay*>(Qt::FindDirectChildrenOnly));
    delete takeCentralWidget();
    delete safetyButton_.data();
    delete forwardsButton_.data();
    releaseExec();
    firehose_.reset();
    certificates_.reset();
    helm_.reset();
    detector_.reset();
    topology_.reset();
    selection_.reset();
    // With the lease empty, refresh() returns at once and payloads() gives an empty set, so a late
    // call does no harm to the released parts.
    lease_ = {};
    // Listeners hear of the closing only after the window has given up its selection and its
    // lease.
    Q_EMIT closed();
    QMainWindow::closeEvent(event);
}

// Asking for the state that already holds does nothing, so a second request to show never stacks
// another overlay.
void ClusterWindow::setShortcutsShown(bool shown)
{
    if (shown == shortcutsShown())
        return;
    if (!shown) {
        // Deletion is deferred because the request may come from the overlay's own signal, and the
        // sender must outlive the handler. Clearing the pointer at once lets a new overlay be made
        // before the old one is gone.
        shortcuts_->deleteLater();
        shortcuts_->hide();
        shortcuts_ = nullptr;
        return;
    }
    shortcuts_ = new ShortcutOverlay(app_.shortcutCatalog(), this);
    connect(shortcuts_, &ShortcutOverlay::closeRequested, this, [this] { setShortcutsShown(false); });
    shortcuts_->show();
    shortcuts_->raise();
    // The keyboard focus moves into the overlay, so that its keys do not go to the view
    // underneath.
    shortcuts_->panel()->setFocus();
}

// Only one palette exists at a time: while one is shown, a further call returns and its seed is
// not used. The model gets the window's abilities as callbacks, so everything chosen in the
// palette runs through the lease, the selection or the application.
void ClusterWindow::showPalette(const std::string& seed)
{
    if (palette_)
        return;
    palette::CommandPaletteActions actions;
    actions.selectObject = [this](const client::ResourceKind& kind, const palette::ObjectHit& hit) {
        // The window takes the object up once its table lists it, leaving any mode then.
        lease_->openObject(kind.id(), hit.namespaceName, hit.id, hit.name);
    };
    actions.openContext = [this](const std::string& name) { app_.openClusterWindow(name); };
    actions.openWorkspace = [this](const std::string& id) { app_.openWorkspace(id); };
    actions.selectMode = [this](WindowMode mode) { selection_->selectMode(mode); };
    actions.openKind = [this](const client::ResourceKind& kind) { selection_->showKind(kind); };
    actions.close = [this] { hidePalette(); };
    // The available modes are passed as a function, not as a list, so the model can ask again
    // after the connection or the kind has changed.
    auto model = std::make_unique<palette::CommandPaletteModel>(
        lease_.get(), app_.paletteWorkspaces(), [this] { return selection_->availableModes(); }, std::move(actions),
        seed);
    auto* card = new palette::ui::CommandPaletteView(std::move(model));
    palette_ = new palette::ui::PaletteOverlay(card, this);
    connect(palette_, &palette::ui::PaletteOverlay::closeRequested, this, [this] { hidePalette(); });
    palette_->show();
    palette_->raise();
    // Called once the overlay is visible and on top, since a hidden widget cannot take the
    // keyboard focus.
    card->present();
}

void ClusterWindow::hidePalette()
{
    if (!palette_)
        return;
    // Later: the card may be what asked (an activation, Escape).
    palette_->hide();
    palette_->deleteLater();
    // The window counts as having no palette from now on, although the widget lives until the
    // event loop runs. That gap is why the teardown also looks for overlays among the children.
    palette_ = nullptr;
    // Focus returns to the content under the palette; during teardown there may be no central
    // widget any more.
    if (centralWidget())
        centralWidget()->setFocus(Qt::OtherFocusReason);
}

bool ClusterWindow::paletteShown() const { return !palette_.isNull(); }

palette::ui::CommandPaletteView* ClusterWindow::paletteView() const { return palette_ ? palette_->card() : nullptr; }

// Compares choices as picker strings, where "*" stands for all namespaces. With the scope set to
// one namespace, the entry of that name is checked; if the session does not list it, no entry is.
void ClusterWindow::buildNamespaceMenu()
{
    auto* menu = namespaceButton_->menu();
    // Clearing deletes the actions the menu owns, and a deleted action leaves its group, so the
    // group does not fill up over many openings.
    menu->clear();
    const std::string value = namespacePickerValue(lease_->namespaceScope());
    auto add = [&](const QString& text, const std::string& choice) {
        auto* action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(choice == value);
        namespaceChoices_->addAction(action);
        // The choice is captured by value, because the reference passed in does not last until the
        // user clicks. A string that yields no scope changes nothing.
        connect(action, &QAction::triggered, this, [this, choice] {
            if (auto scope = namespaceScopeForPickerValue(choice))
                lease_->selectNamespace(*scope);
        });
    };
    menu->addSection("Namespace");
    add("All namespaces", "*");
    menu->addSeparator();
    for (const auto& name : lease_->namespaceNames())
        add(qs(name), name);
}

// "Resources" is the way back to the plain table; it is no mode, so it is added by hand before the
// modes on offer.
void ClusterWindow::buildViewMenu()
{
    auto* menu = viewButton_->menu();
    menu->clear();
    menu->addAction("Resources", this, [this] { selection_->leaveMode(); });
    for (const auto mode : selection_->availableModes())
        menu->addAction(components::ui::SymbolIcons::icon(symbolName(mode)), qs(std::string(title(mode))), this,
                        [this, mode] { selection_->selectMode(mode); });
}

// Brings the whole window in line with the current session and selection. It works from values,
// not from what changed, so calling it again without a change leaves the same page and panes in
// place.
void ClusterWindow::refresh()
{
    if (!lease_)
        return;
    auto& session = *lease_;
    setWindowTitle(qs(shell::windowTitle(session.currentContextName())));
    // The last field tells whether any namespaces are known; the subtitle and the namespace button
    // are both worked out from this one scope, so they agree with each other.
    WindowScope scope{session.selectedKind(), session.namespaceScope(), selection_->activeMode(),
                      !session.namespaceNames().empty()};
    subtitle_->setText(qs(windowSubtitle(scope)));
    const auto menu = namespaceMenuState(scope);
    namespaceButton_->setText(qs(menu.title));
    namespaceButton_->setEnabled(menu.enabled);
    namespaceButton_->setToolTip(qs(menu.tooltip));

    // This sets the base page, which the mode blocks below may replace. If the connection drops in
    // the Helm mode, for example, all five flags become false, each pane is dropped and the
    // connection page set here remains.
    pages_->setCurrentWidget(selection_->connected() ? centre_ : static_cast<QWidget*>(connectionState_));
    const bool streaming = selection_->connected() && selection_->activeMode() == WindowMode::firehose;
    // Each show function is called with false as well, since that is how the panes of a mode just
    // left are removed.
    showFirehose(streaming);
    if (streaming)
        pages_->setCurrentWidget(firehoseView_);
    const bool inventory = selection_->connected() && selection_->activeMode() == WindowMode::certificates;
    showCertificates(inventory);
    if (inventory)
        pages_->setCurrentWidget(certificatesView_);
    const bool releases = selection_->connected() && selection_->activeMode() == WindowMode::helm;
    showHelm(releases);
    if (releases)
        pages_->setCurrentWidget(helmView_);
    const bool detecting = selection_->connected() && selection_->activeMode() == WindowMode::detector;
    showDetector(detecting);
    if (detecting)
        pages_->setCurrentWidget(detectorView_);
    // Under any other kind the mode shows the kind's table.
    const bool mapping = selection_->connected() && selection_->activeMode() == WindowMode::topology &&
                         isTopologyKind(session.selectedKind());
    showTopology(mapping);
    if (mapping)
        pages_->setCurrentWidget(topologyView_);
    const bool presented = selection_->inspectorPresented();
    // The inspector describes an object of the resource table, so it gives way to the detail pane
    // that each mode brings. The wish for it is kept in the selection, and it returns when the
    // mode ends.
    inspector_->setVisible(presented && !streaming && !inventory && !releases && !detecting && !mapping);
    inspectorToggle_->setEnabled(selection_->hasInspectorContent());
    inspectorToggle_->setText(presented ? "Hide inspector" : "Show inspector");
    // The shell follows the selection before the menus are published, so both describe the same
    // object.
    updateExecTarget();
    publish();
}

events::ui::FirehoseView* ClusterWindow::firehoseView() const { return firehoseView_.data(); }

// Creates or removes the stream's list and detail as a pair; calling it twice with the same value
// changes nothing. The list is a page of the stack, while the detail becomes a further column of
// the splitter in the inspector's place.
void ClusterWindow::showFirehose(bool shown)
{
    if (!shown) {
        // Later: the pane may be what asked for the change (its Involved link).
        for (QWidget* part : {static_cast<QWidget*>(firehoseView_.data()), static_cast<QWidget*>(firehoseDetail_.data())})
            if (part) {
                // Hidden at once, because the deferred deletion would otherwise leave the pane on
                // screen beside its successor.
                part->hide();
                part->deleteLater();
            }
        // Cleared without waiting for the deletion: going back to the mode must build new panes
        // and not find the ones about to die.
        firehoseView_ = nullptr;
        firehoseDetail_ = nullptr;
        return;
    }
    if (firehoseView_)
        return;
    // The model outlives its panes, so coming back to the mode continues with the same one. Its
    // signal is connected only when it is created; doing so on each showing would add another
    // handler every time.
    if (!firehose_) {
        firehose_ = events::FirehoseModel::create(lease_.get(), std::chrono::milliseconds(150));
        connections_.emplace_back(firehose_->pausedChanged.connect([this] { publish(); }));
    }
    firehoseView_ = new events::ui::FirehoseView(firehose_, pages_);
    pages_->addWidget(firehoseView_);
    firehoseDetail_ = new events::ui::FirehoseDetail(firehose_, splitter_);
    firehoseDetail_->setMinimumWidth(380);
    firehoseDetail_->setMaximumWidth(640);
    splitter_->addWidget(firehoseDetail_);
}

certificates::ui::CertificatesView* ClusterWindow::certificatesView() const { return certificatesView_.data(); }

certificates::ui::CertificateDetailView* ClusterWindow::certificateDetail() const { return certificateDetail_.data(); }

// Works like showFirehose(): paired panes, deferred deletion and a model that stays.
void ClusterWindow::showCertificates(bool shown)
{
    if (!shown) {
        // Later: the detail may be what asked for the change (a consumer's link).
        for (QWidget* part :
             {static_cast<QWidget*>(certificatesView_.data()), static_cast<QWidget*>(certificateDetail_.data())})
            if (part) {
                part->hide();
                part->deleteLater();
            }
        certificatesView_ = nullptr;
        certificateDetail_ = nullptr;
        return;
    }
    if (certificatesView_)
        return;
    // No signal of this model is connected here, because none of the published commands reads its
    // state.
    if (!certificates_)
        certificates_ = certificates::CertificatesModel::create(lease_.get());
    certificatesView_ = new certificates::ui::CertificatesView(certificates_, pages_);
    pages_->addWidget(certificatesView_);
    certificateDetail_ = new certificates::ui::CertificateDetailView(certificates_, splitter_);
    certificateDetail_->setMinimumWidth(380);
    certificateDetail_->setMaximumWidth(640);
    splitter_->addWidget(certificateDetail_);
}

helm::ui::HelmView* ClusterWindow::helmView() const { return helmView_.data(); }

helm::ui::HelmDetail* ClusterWindow::helmDetail() const { return helmDetail_.data(); }

// Follows the same pattern as the other modes, but its model also drives the detail tab commands
// in the menus.
void ClusterWindow::showHelm(bool shown)
{
    if (!shown) {
        for (QWidget* part : {static_cast<QWidget*>(helmView_.data()), static_cast<QWidget*>(helmDetail_.data())})
            if (part) {
                part->hide();
                part->deleteLater();
            }
        helmView_ = nullptr;
        helmDetail_ = nullptr;
        return;
    }
    if (helmView_)
        return;
    if (!helm_) {
        // The handlers go into the window's common list, so they end with the rest at the start of
        // the teardown, before the model is released.
        helm_ = helm::HelmModel::create(lease_.get());
        // The tab commands follow the selection and the tab.
        for (auto* signal : {&helm_->selectionChanged, &helm_->detailTabChanged, &helm_->stateChanged})
            connections_.emplace_back(signal->connect([this] { publish(); }));
    }
    helmView_ = new helm::ui::HelmView(helm_, pages_);
    pages_->addWidget(helmView_);
    helmDetail_ = new helm::ui::HelmDetail(helm_, splitter_);
    helmDetail_->setMinimumWidth(380);
    helmDetail_->setMaximumWidth(640);
    splitter_->addWidget(helmDetail_);
}

detector::ui::StuckDeleteView* ClusterWindow::detectorView() const { return detectorView_.data(); }

detector::ui::StuckDeleteDetail* ClusterWindow::detectorDetail() const { return detectorDetail_.data(); }

// The same pair of panes for the stuck deletions, with the model made on first use and kept.
void ClusterWindow::showDetector(bool shown)
{
    if (!shown) {
        for (QWidget* part : {static_cast<QWidget*>(detectorView_.data()), static_cast<QWidget*>(detectorDetail_.data())})
            if (part) {
                part->hide();
                part->deleteLater();
            }
        detectorView_ = nullptr;
        detectorDetail_ = nullptr;
        return;
    }
    if (detectorView_)
        return;
    if (!detector_)
        detector_ = detector::StuckDeleteModel::create(lease_.get());
    detectorView_ = new detector::ui::StuckDeleteView(detector_, pages_);
    pages_->addWidget(detectorView_);
    detectorDetail_ = new detector::ui::StuckDeleteDetail(detector_, splitter_);
    detectorDetail_->setMinimumWidth(380);
    detectorDetail_->setMaximumWidth(640);
    splitter_->addWidget(detectorDetail_);
}

detector::ui::ClusterTopologyView* ClusterWindow::topologyView() const { return topologyView_.data(); }

detector::ui::TopologyNodeDetail* ClusterWindow::topologyDetail() const { return topologyDetail_.data(); }

// Called with true only when the selected kind has a topology. Changing to another kind inside the
// mode therefore removes the panes and shows that kind's table, while the mode itself stays
// active.
void ClusterWindow::showTopology(bool shown)
{
    if (!shown) {
        for (QWidget* part : {static_cast<QWidget*>(topologyView_.data()), static_cast<QWidget*>(topologyDetail_.data())})
            if (part) {
                part->hide();
                part->deleteLater();
            }
        topologyView_ = nullptr;
        topologyDetail_ = nullptr;
        return;
    }
    if (topologyView_)
        return;
    if (!topology_)
        topology_ = detector::ClusterTopologyModel::create(lease_.get());
    topologyView_ = new detector::ui::ClusterTopologyView(topology_, pages_);
    pages_->addWidget(topologyView_);
    // Unlike the details of the other modes, this one is also given the session itself.
    topologyDetail_ = new detector::ui::TopologyNodeDetail(topology_, lease_.get(), splitter_);
    topologyDetail_->setMinimumWidth(380);
    topologyDetail_->setMaximumWidth(640);
    splitter_->addWidget(topologyDetail_);
}

// Describes to the exec lifetime which pod is selected, over which connection, and whether the
// inspector shows it. The lifetime object decides from that what becomes of the shell.
void ClusterWindow::updateExecTarget()
{
    // The lifetime is empty once releaseExec() has run, and nothing may be applied after that.
    if (!execLifetime_)
        return;
    auto& session = *lease_;
    exec::SelectedDetailExecLifetime::Key key;
    const auto& kind = session.selectedKind();
    // Only a core pod has a shell; the row id of a listed pod is its UID.
    if (kind && kind->isCorePods() && selection_->selectedRowID())
        key.target = watch::DetailIdentity{session.currentContextName().value_or(""), kind->id(),
                                             *selection_->selectedRowID()};
    // The connection is part of the key, so the same pod seen through a new client gives a
    // different key.
    key.connection = exec::ExecTerminalModel::connectionIdentityOf(session.dynamicClient());
    // Without a target there is nothing to find, so that counts as resolved. A selected pod that
    // the list does not hold at the moment gives false, which sets it apart from having no
    // selection.
    key.resolved = !key.target || selection_->selectedObject().has_value();
    execLifetime_->apply(key, selection_->inspectorPresented());
}

void ClusterWindow::releaseExec()
{
    // The content goes: the shell ends before the session it runs under.
    execLifetime_.reset();
    execOwner_.reset();
}

// Collects what the application's menus can do with this window right now. An entry left unset
// means the command does not apply, so entries are filled only where their view, content or
// selection exists. Values such as counts and the selected tab are copied, which is why publish()
// has to run again after they change.
FocusedPayloads ClusterWindow::payloads()
{
    FocusedPayloads payloads;
    if (!lease_)
        return payloads;
    const auto& session = lease_.get();
    // The actions hold the session weakly: a payload the menus still have never keeps it alive.
    std::weak_ptr<ClusterSession> weak = session;
    WindowModeCommands modes;
    for (const auto mode : allWindowModes) {
        if (!app_.services().modes().isInstalled(mode))
            continue;
        // The getter asks the selection each time it is read, so the check mark needs no stored
        // copy.
        modes.modes[mode] = BoolBinding{[this, mode] { return selection_->activeMode() == mode; },
                                        [this, mode](bool on) {
                                            // Switching off works only for the active mode: when
                                            // Helm is active, an "off" for the firehose is ignored
                                            // and does not end Helm.
                                            if (on)
                                                selection_->selectMode(mode);
                                            else if (selection_->activeMode() == mode)
                                                selection_->leaveMode();
                                        }};
    }
    modes.connected = selection_->connected();
    modes.topologyAvailable = isTopologyKind(session->selectedKind());
    payloads.windowModes = std::move(modes);
    payloads.safetyLevel = SafetyLevelCommands{session->safetyLevel(), [weak](SafetyLevel level) {
                                                   if (auto s = weak.lock())
                                                       s->setSafetyLevel(level);
                                               }};
    // The flag is true only after a failed connection.
    payloads.reconnect = ReconnectCommand{session->phase().kind() == ClusterSession::ConnectionPhase::Case::failed,
                                          [weak] {
                                              if (auto s = weak.lock())
                                                  s->reload();
                                          }};
    payloads.portForwards = PortForwardCommands{static_cast<std::int64_t>(session->portForwards().forwards().size()),
                                                [weak] {
                                                    if (auto s = weak.lock())
                                                        s->portForwards().stopAll();
                                                }};
    // This action and the mode bindings capture the window itself. They must not outlive it, so
    // both closeEvent() and the destructor withdraw the payloads before anything else goes.
    payloads.showShortcuts = FocusedAction{[this] { setShortcutsShown(!shortcutsShown()); }};
    payloads.showCommandPalette = FocusedAction{[this] {
        if (paletteShown())
            hidePalette();
        else
            showPalette("");
    }};
    // With the palette already open this does nothing, because showPalette() keeps the one on
    // screen.
    payloads.openContextPicker = FocusedAction{[this] { showPalette("ctx "); }};
    // Left unset without content, in line with the selection, which ignores the request in that
    // case.
    if (selection_->hasInspectorContent())
        payloads.inspectorPresented = BoolBinding{[this] { return selection_->inspectorPresented(); },
                                                  [this](bool on) { selection_->setInspectorPresented(on); }};
    // The tabs are offered only while the inspector is wanted and has content, since its detail
    // view may exist while hidden.
    if (auto* detail = inspector_->detailView(); detail && selection_->inspectorPresented()) {
        DetailTabCommands tabs;
        for (const auto tab : detail->model().availableTabs())
            tabs.tabs.emplace_back(details::GenericDetailModel::tabName(tab));
        tabs.selected = details::GenericDetailModel::tabName(detail->model().selectedTab());
        // The view can be replaced before the command runs; the guarded pointer then turns the
        // command into nothing.
        QPointer<details::ui::GenericDetailView> view = detail;
        tabs.select = [view](const std::string& name) {
            if (view)
                view->model().selectTab(name);
        };
        payloads.detailTabs = std::move(tabs);
    }
    // The innermost pane around the focused control that offers its own filter.
    for (QWidget* pane = QApplication::focusWidget(); pane && pane->window() == this; pane = pane->parentWidget()) {
        // The filter interface is a separate base, not a widget, so the raw pointer needs the
        // guarded widget pointer beside it to tell whether the object still exists.
        if (auto* filter = dynamic_cast<components::ui::FocusBoundFilter*>(pane)) {
            QPointer<QWidget> shown = pane; // the command may run after the pane is gone
            payloads.focusFilter = FocusFilterAction{filter->focusFilterTitle(), [shown, filter] {
                                                         if (shown)
                                                             filter->runFocusFilter();
                                                     }};
            break;
        }
    }
    // Both are checked because the model stays after the mode ends, and pausing should be offered
    // only while the stream is on screen.
    if (firehoseView_ && firehose_) {
        std::weak_ptr<events::FirehoseModel> stream = firehose_;
        payloads.firehosePaused = BoolBinding{[stream] {
                                                  auto model = stream.lock();
                                                  return model && model->paused();
                                              },
                                              [stream](bool paused) {
                                                  if (auto model = stream.lock())
                                                      model->setPaused(paused);
                                              }};
        // The mode's own search is the fallback: a filter found around the focus has already been
        // taken and is kept.
        if (!payloads.focusFilter) {
            QPointer<events::ui::FirehoseView> pane = firehoseView_;
            payloads.focusFilter = FocusFilterAction{pane->focusFilterTitle(), [pane] {
                                                         if (pane)
                                                             pane->focusSearch();
                                                     }};
        }
    }
    if (certificatesView_ && !payloads.focusFilter) {
        QPointer<certificates::ui::CertificatesView> pane = certificatesView_;
        payloads.focusFilter = FocusFilterAction{pane->focusFilterTitle(), [pane] {
                                                     if (pane)
                                                         pane->focusSearch();
                                                 }};
    }
    if (certificatesView_)
        payloads.detailTabs.reset(); // the object inspector is hidden in this mode
    if (helmView_ && helm_) {
        // A weak pointer here too, so that a command left in a menu does not keep the model alive
        // after the window released it.
        std::weak_ptr<helm::HelmModel> releases = helm_;
        payloads.refreshReleases = FocusedAction{[releases] {
            if (auto model = releases.lock())
                model->refresh();
        }};
        if (!payloads.focusFilter) {
            QPointer<helm::ui::HelmView> pane = helmView_;
            payloads.focusFilter = FocusFilterAction{pane->focusFilterTitle(), [pane] {
                                                         if (pane)
                                                             pane->focusSearch();
                                                     }};
        }
        // The object inspector is hidden in this mode: its tabs are not the ones on screen.
        payloads.detailTabs.reset();
        // Without a selected release there are no tabs to choose, and the entry stays unset after
        // the reset above.
        if (helm_->selectedRelease()) {
            DetailTabCommands tabs;
            for (const auto tab : helm::allDetailTabs)
                tabs.tabs.emplace_back(helm::rawValue(tab));
            tabs.selected = std::string(helm::rawValue(helm_->detailTab()));
            tabs.select = [releases](const std::string& name) {
                auto model = releases.lock();
                if (!model)
                    return;
                // A name that matches no tab is ignored and the current tab stays.
                if (const auto tab = helm::detailTabFromRaw(name))
                    model->setDetailTab(*tab);
            };
            payloads.detailTabs = std::move(tabs);
        }
    }
    // The table adds its commands to the set gathered so far; in a mode there is no table to ask.
    if (auto* table = shownTable())
        addTableCommands(*table, payloads);
    return payloads;
}

// Gives the table whose commands the menus should carry, or null on the connection page and in any
// active mode. The centre may hold several tables, and the first visible one is taken.
tables::ui::TableViewFrame* ClusterWindow::shownTable() const
{
    if (pages_->currentWidget() != centre_ || selection_->activeMode())
        return nullptr;
    for (auto* frame : centre_->findChildren<tables::ui::TableViewFrame*>())
        if (frame->isVisibleTo(centre_))
            return frame;
    return nullptr;
}

// The window's address serves as its publisher id; the withdrawals on closing and destruction use
// the same value to find this entry.
void ClusterWindow::publish()
{
    app_.services().focused().publish(reinterpret_cast<FocusedValueRegistry::PublisherId>(this), payloads());
}

} // namespace dorvane::shell::ui
