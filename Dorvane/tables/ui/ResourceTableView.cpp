#include "Dorvane/tables/ui/ResourceTableView.h"

#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/tables/StandardTextRules.h"
#include "Dorvane/tables/ui/FirstColumnFill.h"
#include "Dorvane/tables/ui/ResourceTableItemModel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>

#include <algorithm>

namespace dorvane::tables::ui {
ResourceTableView::ResourceTableView(ClusterSession& session, UserDefaults& defaults, PodBrowseState* podBrowse,
                                     QWidget* parent)
    : TableViewFrame(session,
                     {QStringLiteral("Resource table"), QStringLiteral("Rows"),
                      QStringLiteral("Show wide (kubectl -o wide) columns"), 40, Qt::ElideMiddle},
                     parent),
      state_(std::make_unique<ResourceTableState>(defaults, podBrowse)), reprojection_(*state_)
{
    using Change = ResourceTableReprojection::Change;
    runner_ = std::make_unique<ProjectionRunner>(standardTextRules());
    model_ = new ResourceTableItemModel(standardTextRules(), this);
    setRowsModel(model_);

    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.toStdString() != state_->filter())
            state_->setFilter(text.toStdString());
    });
    connect(wideButton_, &QToolButton::toggled, this, [this](bool on) { state_->setWide(on); });
    connect(metricsButton_, &QToolButton::toggled, this, [this](bool on) { state_->setMetricsSwitch(on); });
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, &ResourceTableView::headerClicked);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { userSelected(); });
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { rememberView(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { restoreView(); });

    state_->changed.connect([this] {
        updateColumns();
        reproject(Change::tableState);
        updateToolbar();
        updateOverlay();
        updateSortIndicator();
        restartMetricsTask();
    });
    runnerConnection_ = runner_->published.connect([this](const watch::RowDiff& change) { applyPublication(change); });
    clockConnection_ = ageClock_.nowChanged.connect([this] { model_->setNow(ageClock_.now()); });

    auto follow = [this](async::Signal<void()>& signal) {
        sessionConnections_.emplace_back(signal.connect([this] { refresh(); }));
    };
    follow(session_.selectedKindChanged);
    follow(session_.currentContextNameChanged);
    follow(session_.labelSelectorChanged);
    follow(session_.fieldSelectorChanged);
    follow(session_.metrics().availableChanged);
    sessionConnections_.emplace_back(session_.resourceWatcherChanged.connect([this] {
        watchWatcher();
        reprojection_.watcherReplaced();
        refresh();
        reproject(Change::watcher); // even when nothing else the table reads changed
    }));
    sessionConnections_.emplace_back(session_.dynamicClientChanged.connect([this] { restartMetricsTask(); }));
    auto samplesChanged = [this](Change change) {
        model_->setSamples(samples(reprojection_.shownSamples()));
        reproject(change);
    };
    sessionConnections_.emplace_back(
        session_.metrics().podSamplesChanged.connect([samplesChanged] { samplesChanged(Change::podSamples); }));
    sessionConnections_.emplace_back(
        session_.metrics().nodeSamplesChanged.connect([samplesChanged] { samplesChanged(Change::nodeSamples); }));

    model_->setNow(ageClock_.now());
    watchWatcher();
    refresh();
}

ResourceTableView::~ResourceTableView() = default;

MetricsStore::Samples ResourceTableView::samples(ResourceTableReprojection::Samples which) const
{
    switch (which) {
    case ResourceTableReprojection::Samples::pods:
        return session_.metrics().podSamples();
    case ResourceTableReprojection::Samples::nodes:
        return session_.metrics().nodeSamples();
    case ResourceTableReprojection::Samples::none:
        break;
    }
    return {};
}

void ResourceTableView::reproject(ResourceTableReprojection::Change change)
{
    const std::optional<ResourceTableReprojection::Request> request = reprojection_.after(change);
    if (!request)
        return;
    const std::shared_ptr<watch::ResourceWatcher>& watcher = session_.resourceWatcher();
    runner_->request(watcher ? ProjectionSource::of(*watcher, request->watcherSerial) : ProjectionSource{},
                     state_->intent(), samples(request->samples));
}

void ResourceTableView::watchWatcher()
{
    watcherConnections_.clear();
    const std::shared_ptr<watch::ResourceWatcher>& watcher = session_.resourceWatcher();
    if (!watcher)
        return;
    auto refreshOn = [this](async::Signal<void()>& signal) {
        watcherConnections_.emplace_back(signal.connect([this] { refresh(); }));
    };
    refreshOn(watcher->columnsChanged);
    refreshOn(watcher->namespaceChanged);
    refreshOn(watcher->kindChanged);
    watcherConnections_.emplace_back(watcher->storeRevisionChanged.connect([this] {
        reproject(ResourceTableReprojection::Change::watcherStore);
        updateOverlay();
    }));
    watcherConnections_.emplace_back(watcher->stateChanged.connect([this] { updateOverlay(); }));
}

void ResourceTableView::refresh()
{
    const std::shared_ptr<watch::ResourceWatcher>& watcher = session_.resourceWatcher();
    ResourceTableInputs inputs;
    inputs.context = session_.currentContextName();
    inputs.kind = session_.selectedKind();
    if (watcher) {
        inputs.watcherNamespace = watcher->namespaceName();
        inputs.columns = watcher->columns();
    }
    inputs.metricsAvailable = session_.metrics().available();
    inputs.hasSelectors = session_.hasSelectors();
    state_->setInputs(std::move(inputs));
}

void ResourceTableView::updateColumns()
{
    const std::string identity = state_->columnIdentity();
    const std::shared_ptr<watch::ResourceWatcher>& watcher = session_.resourceWatcher();
    model_->setColumns(state_->inputs().columns, state_->dataColumns(),
                       watcher ? watcher->namespaceName() : std::nullopt,
                       state_->podMode() ? std::optional<std::string>("pods") : state_->metricsResource(),
                       state_->metricsResource() == "pods");
    if (identity == columnIdentity_)
        return;
    columnIdentity_ = identity;
    sizedToRows_ = false;
    sizeColumns();
    filter_->setPlaceholderText(QString::fromStdString(state_->filterPrompt()));
}

void ResourceTableView::sizeColumns()
{
    // By the header and the rows in view (Qt measures only those), within bounds that keep a long
    // value from pushing the other columns out.
    QHeaderView* header = table_->horizontalHeader();
    const QAbstractItemView* view = table_; // the measuring call is public there
    for (int column = 1; column < model_->columnCount(); ++column) {
        const int wanted = std::max(header->sectionSizeHint(column), view->sizeHintForColumn(column)) + 16;
        header->resizeSection(column, std::clamp(wanted, 64, 320));
    }
    const int name = std::max(header->sectionSizeHint(0), view->sizeHintForColumn(0)) + 16;
    nameFill_->setWanted(std::clamp(name, 160, 360));
}

void ResourceTableView::applyPublication(const watch::RowDiff& change)
{
    // Removing the current row makes the view select its neighbour: no choice of the user's.
    applyingSelection_ = true;
    model_->publish(runner_->rows(), change);
    if (!sizedToRows_ && model_->rowCount() > 0) {
        sizedToRows_ = true;
        sizeColumns();
    }
    const int row = selection_ ? model_->rowOf(*selection_) : -1;
    QModelIndex current = table_->selectionModel()->currentIndex();
    if (row >= 0 && (!current.isValid() || current.row() != row))
        table_->selectionModel()->setCurrentIndex(model_->index(row, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else if (row < 0 && table_->selectionModel()->hasSelection())
        // The highlight marks the selected row only: a row that took its place is another object.
        table_->selectionModel()->clearSelection();
    applyingSelection_ = false;
    updateOverlay();
}

void ResourceTableView::rememberView()
{
    rememberedScroll_ = table_->verticalScrollBar()->value();
    QModelIndex current = table_->selectionModel()->currentIndex();
    Row row = current.isValid() ? model_->rowAt(current.row()) : nullptr;
    rememberedCurrent_ = row ? std::optional<std::string>(row->id) : std::nullopt;
}

void ResourceTableView::restoreView()
{
    std::optional<std::string> wanted = selection_ ? selection_ : rememberedCurrent_;
    if (wanted) {
        int row = model_->rowOf(*wanted);
        if (row >= 0) {
            applyingSelection_ = true;
            table_->selectionModel()->setCurrentIndex(model_->index(row, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            applyingSelection_ = false;
        }
    }
    table_->verticalScrollBar()->setValue(rememberedScroll_);
}

void ResourceTableView::updateOverlay()
{
    const std::shared_ptr<watch::ResourceWatcher>& watcher = session_.resourceWatcher();
    TableOverlay overlay = watcher ? state_->overlay(watcher->state(), !watcher->rows().empty(), runner_->rows()->empty())
                                   : TableOverlay{};
    showOverlay(overlay, [this](TableOverlay::Action action) {
        switch (action) {
        case TableOverlay::Action::retry:
            if (session_.selectedKind())
                session_.selectKind(*session_.selectedKind());
            break;
        case TableOverlay::Action::clearSelectors:
            session_.applySelectors(std::nullopt, std::nullopt);
            break;
        case TableOverlay::Action::showAllNamespaces:
            session_.selectNamespace(ClusterSession::NamespaceScope::all());
            break;
        case TableOverlay::Action::none:
            break;
        }
    });
}

void ResourceTableView::updateToolbar()
{
    const QString filter = QString::fromStdString(state_->filter());
    if (filter_->text() != filter)
        filter_->setText(filter);
    const QSignalBlocker wideBlocker(wideButton_);
    wideButton_->setEnabled(state_->wideAvailable());
    wideButton_->setChecked(state_->wide());
    const QSignalBlocker metricsBlocker(metricsButton_);
    metricsButton_->setVisible(state_->inputs().metricsAvailable == true && state_->metricsResource());
    metricsButton_->setChecked(state_->metricsSwitch());
    showNotice(state_->sortBanner());
}

std::vector<CellComparator> ResourceTableView::columnComparators() const
{
    std::vector<CellComparator> comparators{{0, CellComparator::Semantic::rowName, CellComparator::Order::forward}};
    for (const client::TableColumnDefinition& column : model_->dataColumns())
        comparators.push_back(CellComparator::forColumn(column, state_->inputs().columns));
    return comparators;
}

void ResourceTableView::updateSortIndicator()
{
    std::vector<CellComparator> sort = state_->sortOrder();
    int section = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
    if (!sort.empty()) {
        std::vector<CellComparator> comparators = columnComparators();
        for (std::size_t i = 0; i < comparators.size(); ++i) {
            if (comparators[i].index == sort.front().index && comparators[i].semantic == sort.front().semantic) {
                section = static_cast<int>(i);
                break;
            }
        }
        order = sort.front().order == CellComparator::Order::reverse ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    const QSignalBlocker blocker(table_->horizontalHeader());
    table_->horizontalHeader()->setSortIndicator(section, order);
}

void ResourceTableView::headerClicked(int section)
{
    std::vector<CellComparator> comparators = columnComparators();
    if (section < 0 || section >= static_cast<int>(comparators.size()))
        return;
    CellComparator chosen = comparators[static_cast<std::size_t>(section)];
    std::vector<CellComparator> current = state_->sortOrder();
    if (!current.empty() && current.front().index == chosen.index && current.front().semantic == chosen.semantic &&
        current.front().order == CellComparator::Order::forward)
        chosen.order = CellComparator::Order::reverse;
    state_->setSortOrder({chosen});
    updateSortIndicator();
}

void ResourceTableView::userSelected()
{
    if (applyingSelection_)
        return;
    QModelIndexList rows = table_->selectionModel()->selectedRows();
    Row row = rows.isEmpty() ? nullptr : model_->rowAt(rows.front().row());
    if (!row) {
        if (state_->podMode())
            return; // clearing never reaches the window's pod selection
        selection_.reset();
        Q_EMIT selectionChanged();
        return;
    }
    if (selection_ == row->id)
        return;
    selection_ = row->id;
    Q_EMIT selectionChanged();
}

void ResourceTableView::setSelection(std::optional<std::string> id)
{
    selection_ = std::move(id);
    applyingSelection_ = true;
    int row = selection_ ? model_->rowOf(*selection_) : -1;
    if (row >= 0)
        table_->selectionModel()->setCurrentIndex(model_->index(row, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        table_->selectionModel()->clearSelection();
    applyingSelection_ = false;
}

bool ResourceTableView::moveSelection(int step)
{
    if (runner_->rows()->empty())
        return false;
    std::optional<std::string> next = ResourceTableState::moveSelection(selection_, *runner_->rows(), step);
    int row = next ? model_->rowOf(*next) : -1;
    if (row >= 0) {
        table_->selectionModel()->setCurrentIndex(model_->index(row, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        table_->scrollTo(model_->index(row, 0));
    }
    return true;
}

void ResourceTableView::restartMetricsTask()
{
    if (!renewMetricsTask(state_->metricsTaskID(clientIdentity())))
        return;
    if (!state_->metricsVisible() || !session_.dynamicClient())
        return;
    const std::shared_ptr<watch::ResourceWatcher>& watcher = session_.resourceWatcher();
    if (state_->metricsResource() == "pods")
        startMetricsTask(session_.metrics().pollPods(watcher ? watcher->namespaceName() : std::nullopt,
                                                     *session_.dynamicClient()),
                         "table pod metrics");
    else
        startMetricsTask(session_.metrics().pollNodes(*session_.dynamicClient()), "table node metrics");
}

std::unique_ptr<QWidget> makeResourceTableView(ClusterSession& session, UserDefaults& defaults,
                                               PodBrowseState* podBrowse, QWidget* parent)
{
    return std::make_unique<ResourceTableView>(session, defaults, podBrowse, parent);
}

} // namespace dorvane::tables::ui
