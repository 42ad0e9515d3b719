#include "Dorvane/fleet/ui/FleetWindow.h"

#include "Dorvane/certificates/CertThresholds.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Divider.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/FlowLayout.h"
#include "Dorvane/components/ui/SymbolIcons.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/fleet/ui/FleetContextCard.h"
#include "Dorvane/fleet/ui/FleetGroupView.h"
#include "Dorvane/fleet/ui/FleetRemoveContextView.h"
#include "Dorvane/session/SessionStore.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/defaults/UserDefaults.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

#include <chrono>
#include <set>

namespace dorvane::fleet::ui {
using components::ui::qs;

FleetWindow::FleetWindow(Options options, QWidget* parent) : QMainWindow(parent), options_(std::move(options))
{
    setWindowTitle("Fleet");
    setObjectName("fleet");
    resize(defaultWidth, defaultHeight);
    setMinimumSize(560, 420);

    FleetModel::Options modelOptions;
    modelOptions.environment = options_.environment;
    modelOptions.probeLimits = options_.probeLimits;
    model_ = FleetModel::create(std::move(modelOptions), async::mainExecutor());

    auto* central = new QWidget;
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget;
    auto* flow = new components::ui::FlowLayout(8, bar);
    flow->setContentsMargins(16, 16, 16, 16);
    filter_ = new QLineEdit;
    filter_->setPlaceholderText("Filter contexts");
    filter_->setAccessibleName("Filter contexts");
    filter_->setFixedWidth(240);
    filter_->setClearButtonEnabled(true);
    flow->addWidget(filter_);
    status_ = new QComboBox;
    status_->setAccessibleName("Status");
    for (const auto filter : allFleetStatusFilters)
        status_->addItem(QString::fromUtf8(fleetStatusFilterTitle(filter).data(), int(fleetStatusFilterTitle(filter).size())));
    flow->addWidget(status_);
    clear_ = new QPushButton("Clear filters");
    clear_->setAccessibleName("Clear filters");
    clear_->setVisible(false);
    flow->addWidget(clear_);
    column->addWidget(bar);
    column->addWidget(new components::ui::Divider);

    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    content_ = new QWidget;
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(16, 16, 16, 16);
    contentLayout_->setSpacing(24);
    contentLayout_->addStretch(1);
    scroll_->setWidget(content_);
    column->addWidget(scroll_, 1);
    setCentralWidget(central);

    auto* toolbar = addToolBar("Fleet");
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    refresh_ = toolbar->addAction("Refresh");
    tintToolbarIcon();
    refresh_->setToolTip("Re-probe every context");
    refresh_->setShortcut(QKeySequence("Ctrl+R"));
    refresh_->setShortcutContext(Qt::WindowShortcut);
    // Re-reads the file first, so that a context added since the window opened is probed too.
    connect(refresh_, &QAction::triggered, this, [this] {
        model_->refreshContexts();
        model_->probeAll();
    });

    connect(filter_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(status_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(clear_, &QPushButton::clicked, this, [this] { clearFilters(); });

    modelChanged_ = model_->changed.connect([this] { refresh(); });
    if (options_.sessions)
        sessionsChanged_ = options_.sessions->entriesChanged.connect([this] { refresh(); });
    if (options_.defaults) {
        warningChanged_ = options_.defaults->observe(certificates::CertThresholds::warningKey, [this] { refresh(); });
        criticalChanged_ = options_.defaults->observe(certificates::CertThresholds::criticalKey, [this] { refresh(); });
    }
    refresh();
}

FleetWindow::~FleetWindow()
{
    modelChanged_.disconnect();
    model_->stopProbing();
}

void FleetWindow::tintToolbarIcon()
{
    const QColor color = components::ui::DesignTokens::color(components::SystemColor::primary, palette());
    refresh_->setIcon(QIcon(components::ui::SymbolIcons::tintedPixmap("arrow.clockwise", 16, color, devicePixelRatioF())));
}

void FleetWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && refresh_)
        tintToolbarIcon();
}

void FleetWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!away_)
        return;
    away_ = false;
    if (model_->contexts().empty() && !model_->loadError())
        model_->load();
    else if (model_->stopped())
        model_->probeAll();
}

void FleetWindow::goAway()
{
    if (away_)
        return;
    away_ = true;
    model_->stopProbing();
}

void FleetWindow::closeEvent(QCloseEvent* event)
{
    goAway();
    QMainWindow::closeEvent(event);
}

void FleetWindow::hideEvent(QHideEvent* event)
{
    // Minimising hides nothing from the user's intent; only a window that is really gone stops.
    if (!isMinimized())
        goAway();
    QMainWindow::hideEvent(event);
}

void FleetWindow::clearFilters()
{
    filter_->clear();
    status_->setCurrentIndex(0);
}

void FleetWindow::focusFilter() { filter_->setFocus(Qt::ShortcutFocusReason); }

FleetFilterInputs FleetWindow::filterInputs() const
{
    FleetFilterInputs inputs;
    inputs.searchText = filter_->text().toStdString();
    inputs.status = allFleetStatusFilters[std::size_t(std::max(0, status_->currentIndex()))];
    if (options_.defaults) {
        inputs.certWarningDays = certificates::CertThresholds::storedWarningDays(*options_.defaults);
        inputs.certCriticalDays = certificates::CertThresholds::storedCriticalDays(*options_.defaults);
    }
    return inputs;
}

FleetCardInputs FleetWindow::cardInputs(const KubeContextEntry& entry) const
{
    FleetCardInputs inputs;
    inputs.name = entry.name;
    if (const auto state = model_->states().find(entry.name); state != model_->states().end())
        inputs.state = state->second;
    if (const auto expiry = model_->clientCertExpiry().find(entry.name); expiry != model_->clientCertExpiry().end())
        inputs.clientCertNotAfter = expiry->second;
    inputs.isOpen = options_.sessions && options_.sessions->entries().count(entry.name) > 0;
    const auto filter = filterInputs();
    inputs.certWarningDays = filter.certWarningDays;
    inputs.certCriticalDays = filter.certCriticalDays;
    return inputs;
}

FleetContextCard* FleetWindow::cardFor(const KubeContextEntry& entry)
{
    if (const auto found = cards_.find(entry.name); found != cards_.end()) {
        found->second->setInputs(cardInputs(entry));
        return found->second;
    }
    const std::string name = entry.name;
    FleetContextCard::Actions actions;
    actions.open = [this, name] {
        if (options_.openContext)
            options_.openContext(name);
    };
    actions.reprobe = [this, name] { model_->reprobe(name); };
    actions.remove = [this, entry] { requestRemoval(entry); };
    auto* card = new FleetContextCard(cardInputs(entry), std::move(actions), content_);
    cards_.emplace(name, card);
    return card;
}

std::vector<FleetGroupView*> FleetWindow::groupViews() const
{
    std::vector<FleetGroupView*> views;
    for (const auto& [id, view] : groups_)
        views.push_back(view);
    return views;
}

void FleetWindow::showEmptyState()
{
    components::ui::EmptyState::Content content;
    if (const auto& error = model_->loadError()) {
        content = {"Could not read kubeconfig", "exclamationmark.triangle", qs(*error), true};
        content.actionTitle = "Retry";
        content.action = [this] { model_->load(); };
    } else if (model_->contexts().empty()) {
        content = {"No clusters", "square.stack.3d.up.slash",
                   qs("Dorvane reads contexts from " + model_->kubeconfigPath().string() +
                      ". Add a context to your kubeconfig to see it here.")};
    } else {
        content = {"No contexts match", "line.3.horizontal.decrease.circle", "Change or clear the name and status filters."};
        content.actionTitle = "Clear filters";
        content.action = [this] { clearFilters(); };
    }
    if (!empty_) {
        empty_ = new components::ui::EmptyState(content, content_);
        empty_->setMinimumHeight(320);
        contentLayout_->insertWidget(0, empty_);
    } else {
        empty_->setContent(content);
    }
    empty_->show();
}

void FleetWindow::refresh()
{
    const auto filter = filterInputs();
    clear_->setVisible(!filter.searchText.empty() || filter.status != FleetStatusFilter::all);
    refresh_->setEnabled(!model_->contexts().empty());
    const auto groups = model_->loadError()
                            ? std::vector<FleetGroup>{}
                            : filteredFleetGroups(model_->contexts(), model_->states(), model_->clientCertExpiry(), filter, FleetModel::wallClock());

    std::vector<std::pair<std::string, std::vector<std::string>>> shape;
    for (const auto& group : groups) {
        std::vector<std::string> names;
        for (const auto& context : group.contexts)
            names.push_back(context.name);
        shape.emplace_back(group.id, std::move(names));
    }
    if (shape != shownShape_) {
        // The groups or their members changed: lay them out again, keeping each card and a group's
        // collapsed state by its id.
        for (auto& [id, view] : groups_) {
            collapsed_[id] = !view->expanded();
            // The cards outlive their group: they move to the next layout.
            for (auto* card : view->findChildren<FleetContextCard*>()) {
                card->hide();
                card->setParent(content_);
            }
            view->setCards({});
            contentLayout_->removeWidget(view);
            view->hide();
            view->deleteLater();
        }
        groups_.clear();
        std::set<std::string> shown;
        for (const auto& group : groups) {
            auto* view = new FleetGroupView(group, content_);
            std::vector<FleetContextCard*> cards;
            for (const auto& context : group.contexts) {
                cards.push_back(cardFor(context));
                shown.insert(context.name);
            }
            view->setCards(std::move(cards));
            if (const auto was = collapsed_.find(group.id); was != collapsed_.end() && was->second)
                view->setExpanded(false);
            contentLayout_->insertWidget(contentLayout_->count() - 1, view);
            groups_.emplace_back(group.id, view);
        }
        for (auto it = cards_.begin(); it != cards_.end();) {
            if (!shown.contains(it->first)) {
                it->second->deleteLater();
                it = cards_.erase(it);
            } else {
                ++it;
            }
        }
        shownShape_ = std::move(shape);
    } else {
        for (const auto& group : groups)
            for (const auto& context : group.contexts)
                cardFor(context);
    }
    for (std::size_t i = 0; i < groups.size(); ++i)
        groups_[i].second->setSummary(qs(fleetGroupSummary(groups[i], model_->states())));

    if (groups.empty())
        showEmptyState();
    else if (empty_)
        empty_->hide();
}

void FleetWindow::requestRemoval(const KubeContextEntry& entry)
{
    if (sheet_)
        return;
    std::optional<FleetModel::ItemState> state;
    if (const auto found = model_->states().find(entry.name); found != model_->states().end())
        state = found->second;
    const std::weak_ptr<FleetModel> weak = model_;
    auto removal = std::make_unique<FleetContextRemoval>(
        entry, state, [weak] { return weak.lock() ? weak.lock()->kubeconfigPath() : std::filesystem::path(); },
        [weak] {
            if (const auto model = weak.lock())
                model->refreshContexts();
        });
    sheet_ = new FleetRemoveContextView(std::move(removal), this);
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet_, &QDialog::finished, this, [this] {
        sheet_->deleteLater();
        sheet_ = nullptr;
    });
    sheet_->open();
}

} // namespace dorvane::fleet::ui
