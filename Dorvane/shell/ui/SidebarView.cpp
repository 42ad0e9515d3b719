#include "Dorvane/shell/ui/SidebarView.h"
#include "Dorvane/components/ui/Utf8Text.h"

#include "Dorvane/components/KindAppearance.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/SymbolIcons.h"
#include "Dorvane/shell/StatusLine.h"
#include "Dorvane/shell/ui/ClusterSwitcher.h"
#include "Dorvane/shell/ui/StatusLineView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QMenu>
#include <QDropEvent>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace dorvane::shell::ui {

using components::ui::qs;

namespace {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::SymbolIcons;

constexpr int rowRole = Qt::UserRole + 1;
constexpr int keyRole = Qt::UserRole + 2;

QIcon symbolIcon(std::string_view symbol, components::SystemColor colour, const QPalette& palette, qreal ratio)
{
    return QIcon(SymbolIcons::tintedPixmap(symbol, 16, DesignTokens::color(colour, palette), ratio));
}

// A folded group's chevron points at its rows-to-be: the open chevron turned a quarter.
QIcon chevronIcon(bool expanded, const QPalette& palette, qreal ratio)
{
    const QPixmap open = SymbolIcons::tintedPixmap("chevron.down", 12, DesignTokens::color(SystemColor::secondary, palette),
                                                   ratio);
    if (expanded || open.isNull())
        return QIcon(open);
    QPixmap folded(open.size());
    folded.setDevicePixelRatio(open.devicePixelRatio());
    folded.fill(Qt::transparent);
    QPainter painter(&folded);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(6, 6);
    painter.rotate(-90);
    painter.drawPixmap(QPointF(-6, -6), open);
    painter.end();
    return QIcon(folded);
}


} // namespace

SidebarView::SidebarView(WindowSelection& selection, std::function<void(const std::string&)> openContext,
                         QWidget* parent)
    : QWidget(parent), selection_(selection)
{
    setAccessibleName("Sidebar");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QWidget(this);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(8, 4, 8, 8);
    switcher_ = new ClusterSwitcher(selection_.session().shared_from_this(), std::move(openContext), top);
    topLayout->addWidget(switcher_);
    layout->addWidget(top);

    filter_ = new QLineEdit(this);
    filter_->setPlaceholderText("Filter kinds");
    filter_->setAccessibleName("Filter kinds");
    filter_->setClearButtonEnabled(true);
    filterSymbol_ = filter_->addAction(symbolIcon("magnifyingglass", SystemColor::secondary, palette(),
                                                  devicePixelRatioF()),
                                       QLineEdit::LeadingPosition);
    auto* filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(8, 0, 8, 6);
    filterRow->addWidget(filter_);
    layout->addLayout(filterRow);

    tree_ = new QTreeWidget(this);
    tree_->setAccessibleName("Kinds");
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(2);
    tree_->setRootIsDecorated(false);
    tree_->setIndentation(10);
    tree_->setFrameShape(QFrame::NoFrame);
    tree_->setUniformRowHeights(false);
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree_->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    tree_->header()->resizeSection(1, 24);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A source list: the window's colour, airy rows, a little room before the headers. A role and a
    // layout's margins rather than a colour or a style sheet, which would both keep the appearance
    // the list was made in.
    tree_->viewport()->setBackgroundRole(QPalette::Window);
    tree_->setIconSize(QSize(16, 16));
    auto* listRow = new QHBoxLayout;
    listRow->setContentsMargins(6, 0, 4, 0);
    listRow->addWidget(tree_);
    layout->addLayout(listRow, 1);

    status_ = new StatusLineView(this);
    layout->addWidget(status_);

    connect(filter_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && item->flags().testFlag(Qt::ItemIsSelectable))
            resting_ = tree_->indexFromItem(item);
        if (!rebuilding_)
            choose(item);
    });
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (rebuilding_ || item->flags().testFlag(Qt::ItemIsSelectable))
            return;
        if (item->data(0, keyRole).isValid())
            item->setExpanded(!item->isExpanded());
        // A header is no place to rest: the click made it current, which draws a focus frame on it.
        const QSignalBlocker quiet(tree_->selectionModel());
        tree_->selectionModel()->setCurrentIndex(resting_, QItemSelectionModel::NoUpdate);
        tree_->viewport()->update();
    });
    // A folding group's chevron turns with it.
    const auto turnChevron = [this](QTreeWidgetItem* item) {
        if (item->data(0, keyRole).isValid())
            item->setIcon(0, chevronIcon(item->isExpanded(), palette(), devicePixelRatioF()));
    };
    connect(tree_, &QTreeWidget::itemExpanded, this, [this, turnChevron](QTreeWidgetItem* item) {
        turnChevron(item);
        if (!rebuilding_ && filter_->text().isEmpty() && item->data(0, keyRole).isValid())
            expandedGroups_.insert(item->data(0, keyRole).toString().toStdString());
    });
    connect(tree_, &QTreeWidget::itemCollapsed, this, [this, turnChevron](QTreeWidgetItem* item) {
        turnChevron(item);
        if (rebuilding_)
            return;
        if (!item->data(0, keyRole).isValid()) {
            item->setExpanded(true); // only the custom-resource groups and System fold
            return;
        }
        if (filter_->text().isEmpty())
            expandedGroups_.erase(item->data(0, keyRole).toString().toStdString());
    });
    connect(tree_, &QTreeWidget::customContextMenuRequested, this, &SidebarView::showContextMenu);
    tree_->viewport()->installEventFilter(this);
    tree_->setDragEnabled(true);
    tree_->setDragDropMode(QAbstractItemView::DragDrop);
    tree_->setDefaultDropAction(Qt::CopyAction);
    tree_->setDropIndicatorShown(true);
    tree_->viewport()->setAcceptDrops(true);

    auto& session = selection_.session();
    for (auto* signal : {&session.navigatorChanged, &session.favoriteKindIDsChanged, &session.discoveryErrorChanged,
                         &session.selectedKindChanged, &session.phaseChanged})
        connections_.emplace_back(signal->connect([this] { scheduleRebuild(); }));
    for (auto* signal : {&session.namespaceScopeChanged, &session.labelSelectorChanged, &session.fieldSelectorChanged,
                         &session.currentContextNameChanged})
        connections_.emplace_back(signal->connect([this] { refreshStatus(); }));
    auto followWatcher = [this] {
        watcherState_.disconnect();
        if (const auto& watcher = selection_.session().resourceWatcher())
            watcherState_ = watcher->stateChanged.connect([this] { refreshStatus(); });
        refreshStatus();
    };
    connections_.emplace_back(session.resourceWatcherChanged.connect(followWatcher));
    connections_.emplace_back(session.podWatcher().stateChanged.connect([this] { refreshStatus(); }));
    connections_.emplace_back(selection_.changed.connect([this] { refreshStatus(); }));
    followWatcher();
    rebuild();
}

SidebarView::~SidebarView() = default;

// Session changes often come from a choice made in the list itself (a kind picked, a favourite
// toggled): the list is rebuilt once that signal of the list has returned.
void SidebarView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The rows' symbols and the headers' ink are tinted for the appearance they were made in.
    if (event->type() == QEvent::PaletteChange) {
        filterSymbol_->setIcon(symbolIcon("magnifyingglass", SystemColor::secondary, palette(), devicePixelRatioF()));
        scheduleRebuild();
    }
}

void SidebarView::scheduleRebuild()
{
    if (rebuildPending_)
        return;
    rebuildPending_ = true;
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void SidebarView::rebuild()
{
    rebuildPending_ = false;
    auto& session = selection_.session();
    SidebarInputs inputs;
    inputs.offeredModes = selection_.availableModes();
    inputs.selectedKind = session.selectedKind();
    inputs.navigator = session.navigator() ? &*session.navigator() : nullptr;
    inputs.favorites = session.favoriteKinds();
    inputs.discoveryError = session.discoveryError();
    inputs.kindFilter = filter_->text().toStdString();
    inputs.expandedGroups = expandedGroups_;
    const auto sections = sidebarSections(inputs);

    rebuilding_ = true;
    tree_->clear();
    rows_.clear();
    favorites_ = nullptr;
    QTreeWidgetItem* current = nullptr;
    const auto& selectedKind = session.selectedKind();
    const auto& mode = selection_.activeMode();
    const QFont headerFont = DesignTokens::captionSemibold();
    const qreal ratio = devicePixelRatioF();
    for (const auto& section : sections) {
        auto* header = new QTreeWidgetItem(tree_, {qs(section.title)});
        header->setFlags(Qt::ItemIsEnabled);
        const bool favorites = section.role == SidebarSection::Role::favorites;
        if (favorites)
            favorites_ = header;
        header->setFont(0, headerFont);
        header->setForeground(0, DesignTokens::color(SystemColor::secondary, palette()));
        header->setFirstColumnSpanned(true);
        header->setSizeHint(0, QSize(0, 26));
        if (!section.expansionKey.empty()) {
            header->setData(0, keyRole, qs(section.expansionKey));
            header->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            header->setIcon(0, chevronIcon(section.expanded, palette(), ratio));
        }
        for (const auto modeRow : section.modes) {
            auto* item = new QTreeWidgetItem(header, {qs(std::string(title(modeRow)))});
            item->setIcon(0, symbolIcon(symbolName(modeRow), SystemColor::accent, palette(), ratio));
            if (!selection_.connected())
                item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
            item->setData(0, rowRole, static_cast<int>(rows_.size()));
            rows_.push_back({Row::Kind::mode, modeRow, {}});
            if (mode == modeRow)
                current = item;
        }
        for (const auto& kind : section.kinds) {
            auto* item = new QTreeWidgetItem(header, {qs(kind.kind)});
            const auto appearance = components::kindAppearance(kind);
            item->setIcon(0, symbolIcon(appearance.symbolName, appearance.tint, palette(), ratio));
            item->setToolTip(0, qs(kind.id()));
            if (!kind.namespaced) {
                item->setIcon(1, symbolIcon("globe", SystemColor::tertiary, palette(), ratio));
                item->setToolTip(1, "Cluster-scoped");
                item->setData(1, Qt::AccessibleTextRole, "Cluster-scoped");
            }
            item->setData(0, rowRole, static_cast<int>(rows_.size()));
            item->setSizeHint(0, QSize(0, 24));
            if (favorites)
                item->setFlags(item->flags() | Qt::ItemIsDragEnabled);
            else
                item->setFlags(item->flags() & ~Qt::ItemIsDragEnabled);
            rows_.push_back({Row::Kind::resource, WindowMode::firehose, kind});
            if (!mode && selectedKind && *selectedKind == kind && !current)
                current = item;
        }
        if (section.role == SidebarSection::Role::discovery) {
            auto* item = new QTreeWidgetItem(header, {qs(section.message)});
            item->setFlags(Qt::ItemIsEnabled);
            item->setIcon(0, symbolIcon("exclamationmark.triangle", SystemColor::orange, palette(), ratio));
            item->setToolTip(0, qs(section.message));
        }
        header->setExpanded(section.expanded);
    }
    if (current)
        tree_->setCurrentItem(current);
    rebuilding_ = false;
    refreshStatus();
}

void SidebarView::refreshStatus()
{
    auto& session = selection_.session();
    status_->show(StatusLine::of(StatusLineInputs::of(session, selection_.activeMode())), session.currentContextName());
}

void SidebarView::choose(QTreeWidgetItem* item)
{
    if (!item || !item->data(0, rowRole).isValid())
        return;
    const auto& row = rows_[static_cast<std::size_t>(item->data(0, rowRole).toInt())];
    if (row.kind == Row::Kind::mode) {
        selection_.selectMode(row.mode);
        return;
    }
    selection_.showKind(row.resource);
}

std::optional<std::size_t> SidebarView::favoriteDropPosition(const QPoint& at) const
{
    if (!favorites_)
        return std::nullopt;
    QTreeWidgetItem* target = tree_->itemAt(at);
    if (target == favorites_)
        return 0;
    if (!target || target->parent() != favorites_)
        return std::nullopt;
    const auto position = static_cast<std::size_t>(favorites_->indexOfChild(target));
    // The lower half of a row drops after it.
    return at.y() > tree_->visualItemRect(target).center().y() ? position + 1 : position;
}

bool SidebarView::dropFavorite(const QPoint& at)
{
    QTreeWidgetItem* dragged = tree_->currentItem();
    const auto destination = favoriteDropPosition(at);
    if (!dragged || dragged->parent() != favorites_ || !destination)
        return false;
    std::vector<std::string> displayed;
    for (int i = 0; i < favorites_->childCount(); ++i)
        displayed.push_back(rows_[static_cast<std::size_t>(favorites_->child(i)->data(0, rowRole).toInt())].resource.id());
    auto& session = selection_.session();
    const FavoriteMove move =
        favoriteMove(session.favoriteKindIDs(), displayed, {static_cast<std::size_t>(favorites_->indexOfChild(dragged))},
                     *destination);
    if (!move.sources.empty())
        session.moveFavorites(move.sources, move.destination);
    return true;
}

bool SidebarView::eventFilter(QObject* watched, QEvent* event)
{
    // Favourites reorder by dragging within their section; the session reorders, the list follows.
    // The drop is taken as a copy, so the view never removes the dragged row itself.
    if (watched == tree_->viewport() && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (favoriteDropPosition(drag->position().toPoint()))
            drag->acceptProposedAction();
        else
            drag->ignore();
        if (event->type() == QEvent::DragMove)
            tree_->viewport()->update();
        return event->type() == QEvent::DragMove;
    }
    if (watched == tree_->viewport() && event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        if (dropFavorite(drop->position().toPoint())) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    // A right click opens the row's menu and nothing else: it neither selects the row nor folds a group.
    if (watched == tree_->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
         event->type() == QEvent::MouseButtonDblClick) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
        return true;
    return QWidget::eventFilter(watched, event);
}

void SidebarView::showContextMenu(const QPoint& at)
{
    auto* item = tree_->itemAt(at);
    if (!item || !item->data(0, rowRole).isValid())
        return;
    const auto row = rows_[static_cast<std::size_t>(item->data(0, rowRole).toInt())];
    if (row.kind != Row::Kind::resource)
        return;
    const auto& ids = selection_.session().favoriteKindIDs();
    const bool favourite = std::find(ids.begin(), ids.end(), row.resource.id()) != ids.end();
    QMenu menu(this);
    auto* toggle = menu.addAction(symbolIcon(favourite ? "star.slash" : "star", SystemColor::primary, palette(),
                                             devicePixelRatioF()),
                                  favourite ? "Remove from Favorites" : "Add to Favorites");
    connect(toggle, &QAction::triggered, this, [this, kind = row.resource] { selection_.session().toggleFavorite(kind); });
    menu.exec(tree_->viewport()->mapToGlobal(at));
}

} // namespace dorvane::shell::ui
