#include "Dorvane/shell/ui/SidebarView.h"

#include "Dorvane/shell/StatusLine.h"
#include "Dorvane/shell/ui/ClusterSwitcher.h"
#include "Dorvane/shell/ui/StatusLineView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace dorvane::shell::ui {

namespace {

constexpr int rowRole = Qt::UserRole + 1;
constexpr int keyRole = Qt::UserRole + 2;

// Letters of the query in order, ignoring case and spaces in the query.
bool kindMatches(const std::string& candidate, const std::string& query)
{
    std::size_t at = 0;
    auto skipSpaces = [&] {
        while (at < query.size() && query[at] == ' ')
            ++at;
    };
    skipSpaces();
    for (const char c : candidate) {
        if (at < query.size() && std::tolower(static_cast<unsigned char>(c)) ==
                                     std::tolower(static_cast<unsigned char>(query[at]))) {
            ++at;
            skipSpaces();
        }
    }
    return at == query.size();
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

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
    filter_->addAction(QIcon::fromTheme("edit-find"), QLineEdit::LeadingPosition);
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
    tree_->setUniformRowHeights(true);
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree_->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    tree_->header()->resizeSection(1, 24);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->setAutoFillBackground(false);
    layout->addWidget(tree_, 1);

    status_ = new StatusLineView(this);
    layout->addWidget(status_);

    connect(filter_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!rebuilding_)
            choose(item);
    });
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (!rebuilding_ && item->data(0, keyRole).isValid())
            item->setExpanded(!item->isExpanded());
    });
    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (!rebuilding_ && filter_->text().isEmpty() && item->data(0, keyRole).isValid())
            expandedGroups_.insert(item->data(0, keyRole).toString().toStdString());
    });
    connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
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
    inputs.matches = kindMatches;
    const auto sections = sidebarSections(inputs);

    rebuilding_ = true;
    tree_->clear();
    rows_.clear();
    QTreeWidgetItem* current = nullptr;
    const auto& selectedKind = session.selectedKind();
    const auto& mode = selection_.activeMode();
    QFont headerFont = tree_->font();
    headerFont.setWeight(QFont::DemiBold);
    headerFont.setPointSizeF(headerFont.pointSizeF() * 0.9);
    for (const auto& section : sections) {
        auto* header = new QTreeWidgetItem(tree_, {qs(section.title)});
        header->setFlags(Qt::ItemIsEnabled);
        header->setFont(0, headerFont);
        header->setForeground(0, palette().brush(QPalette::PlaceholderText));
        header->setFirstColumnSpanned(true);
        if (!section.expansionKey.empty()) {
            header->setData(0, keyRole, qs(section.expansionKey));
            header->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            header->setIcon(0, QIcon::fromTheme(section.expanded ? "go-down" : "go-next"));
        }
        for (const auto modeRow : section.modes) {
            auto* item = new QTreeWidgetItem(header, {qs(std::string(title(modeRow)))});
            if (!selection_.connected())
                item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
            item->setData(0, rowRole, static_cast<int>(rows_.size()));
            rows_.push_back({Row::Kind::mode, modeRow, {}});
            if (mode == modeRow)
                current = item;
        }
        for (const auto& kind : section.kinds) {
            auto* item = new QTreeWidgetItem(header, {qs(kind.kind)});
            item->setToolTip(0, qs(kind.id()));
            if (!kind.namespaced) {
                item->setIcon(1, QIcon::fromTheme("applications-internet", QIcon::fromTheme("network-workgroup")));
                item->setToolTip(1, "Cluster-scoped");
                item->setData(1, Qt::AccessibleTextRole, "Cluster-scoped");
            }
            item->setData(0, rowRole, static_cast<int>(rows_.size()));
            rows_.push_back({Row::Kind::resource, WindowMode::firehose, kind});
            if (!mode && selectedKind && *selectedKind == kind && !current)
                current = item;
        }
        if (section.role == SidebarSection::Role::discovery) {
            auto* item = new QTreeWidgetItem(header, {qs(section.message)});
            item->setFlags(Qt::ItemIsEnabled);
            item->setIcon(0, QIcon::fromTheme("dialog-warning"));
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
    auto* toggle = menu.addAction(QIcon::fromTheme(favourite ? "starred-symbolic" : "non-starred-symbolic"),
                                  favourite ? "Remove from Favorites" : "Add to Favorites");
    connect(toggle, &QAction::triggered, this, [this, kind = row.resource] { selection_.session().toggleFavorite(kind); });
    menu.exec(tree_->viewport()->mapToGlobal(at));
}

} // namespace dorvane::shell::ui
