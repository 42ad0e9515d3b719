#include "Dorvane/tables/ui/ResourceTableView.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/tables/StandardTextRules.h"
#include "Dorvane/tables/ui/FirstColumnFill.h"
#include "Dorvane/tables/ui/ResourceCellDelegate.h"
#include "Dorvane/tables/ui/TableToggleButton.h"
#include "Dorvane/tables/ui/ResourceTableItemModel.h"
#include "Platform/async/MainExecutor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace dorvane::tables::ui {
ResourceTableView::ResourceTableView(ClusterSession& session, UserDefaults& defaults, PodBrowseState* podBrowse,
                                     QWidget* parent)
    : QWidget(parent),
      session_(session),
      state_(std::make_unique<ResourceTableState>(defaults, podBrowse)),
      tasks_(std::make_unique<async::OwnedTasks>(async::mainExecutor()))
{
    setAccessibleName(QStringLiteral("Resource table"));
    runner_ = std::make_unique<ProjectionRunner>(standardTextRules(), [this](std::function<void()> f) {
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
    });
    model_ = new ResourceTableItemModel(standardTextRules(), this);

    filter_ = new QLineEdit(this);
    filter_->setClearButtonEnabled(true);
    filter_->setAccessibleName(QStringLiteral("Filter"));
    filter_->setMinimumWidth(220);
    wideButton_ = new TableToggleButton(QStringLiteral("Wide columns"), "rectangle.split.3x1",
                             QStringLiteral("Show wide (kubectl -o wide) columns"), this);
    metricsButton_ = new TableToggleButton(QStringLiteral("Metrics columns"), "gauge.with.needle",
                                QStringLiteral("Show live CPU and memory usage (metrics.k8s.io)"), this);

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(8, 6, 8, 6);
    toolbar->setSpacing(6);
    toolbar->addWidget(filter_);
    toolbar->addStretch(1);
    toolbar->addWidget(wideButton_);
    toolbar->addWidget(metricsButton_);

    banner_ = new QLabel(this);
    banner_->setFont(components::ui::DesignTokens::caption());
    banner_->setContentsMargins(8, 8, 8, 8);
    banner_->setAutoFillBackground(true);
    updateBannerPalette();
    banner_->setAccessibleName(QStringLiteral("Sort notice"));
    banner_->hide();

    table_ = new QTableView(this);
    table_->setModel(model_);
    table_->setAccessibleName(QStringLiteral("Rows"));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->setAlternatingRowColors(true);
    table_->setTextElideMode(Qt::ElideMiddle);
    table_->setItemDelegate(new ResourceCellDelegate(table_));
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(24);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setSectionsClickable(true);
    table_->horizontalHeader()->setSortIndicatorShown(true);
    table_->horizontalHeader()->setMinimumSectionSize(40);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->installEventFilter(this);
    nameFill_ = new FirstColumnFill(table_);

    placeholder_ = new components::ui::EmptyState({}, this);
    stack_ = new QStackedWidget(this);
    stack_->addWidget(table_);
    stack_->addWidget(placeholder_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(toolbar);
    layout->addWidget(banner_);
    layout->addWidget(stack_, 1);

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
        requestProjection();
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
        refresh();
        requestProjection(); // the new watcher's rows, even when nothing else the table reads changed
    }));
    sessionConnections_.emplace_back(session_.dynamicClientChanged.connect([this] {
        ++clientGeneration_;
        restartMetricsTask();
    }));
    auto samplesChanged = [this] {
        model_->setSamples(state_->metricsResource() == "nodes" ? session_.metrics().nodeSamples()
                                                                : session_.metrics().podSamples());
        if (sortsByMetric())
            requestProjection();
    };
    sessionConnections_.emplace_back(session_.metrics().podSamplesChanged.connect(samplesChanged));
    sessionConnections_.emplace_back(session_.metrics().nodeSamplesChanged.connect(samplesChanged));

    model_->setNow(ageClock_.now());
    tasks_->spawn(ageClock_.run(async::Clock::system()), "table age clock");
    watchWatcher();
    refresh();
}

ResourceTableView::~ResourceTableView()
{
    tasks_.reset();
}

bool ResourceTableView::sortsByMetric() const
{
    std::vector<CellComparator> sort = state_->sortOrder();
    return !sort.empty() && (sort.front().semantic == CellComparator::Semantic::metricCPU ||
                             sort.front().semantic == CellComparator::Semantic::metricMemory);
}

void ResourceTableView::requestProjection()
{
    const std::shared_ptr<watch::ResourceWatcher>& watcher = session_.resourceWatcher();
    ResourceProjection::Intent intent = state_->intent();
    // Samples count only for a metric sort; copying them for any other would be wasted.
    MetricsStore::Samples samples;
    if (sortsByMetric())
        samples = intent.metricsResource == "pods" ? session_.metrics().podSamples() : session_.metrics().nodeSamples();
    runner_->request(watcher ? ProjectionSource::of(*watcher, watcherSerial_) : ProjectionSource{}, std::move(intent),
                     std::move(samples));
}

void ResourceTableView::watchWatcher()
{
    watcherConnections_.clear();
    ++watcherSerial_;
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
        requestProjection();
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

void ResourceTableView::updateBannerPalette()
{
    QPalette bannerPalette = banner_->palette();
    bannerPalette.setColor(QPalette::Window, components::ui::DesignTokens::subtleFill(palette()));
    bannerPalette.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    banner_->setPalette(bannerPalette);
}

void ResourceTableView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        updateBannerPalette();
    QWidget::changeEvent(event);
}

void ResourceTableView::applyPublication(const watch::RowDiff& change)
{
    model_->publish(runner_->rows(), change);
    if (!sizedToRows_ && model_->rowCount() > 0) {
        sizedToRows_ = true;
        sizeColumns();
    }
    if (selection_) {
        int row = model_->rowOf(*selection_);
        QModelIndex current = table_->selectionModel()->currentIndex();
        if (row >= 0 && (!current.isValid() || current.row() != row)) {
            applyingSelection_ = true;
            table_->selectionModel()->setCurrentIndex(model_->index(row, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            applyingSelection_ = false;
        }
    }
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
    ResourceTableOverlay overlay =
        watcher ? state_->overlay(watcher->state(), !watcher->rows().empty(), runner_->rows()->empty())
                : ResourceTableOverlay{};
    if (overlay == shownOverlay_)
        return;
    shownOverlay_ = overlay;
    if (overlay.kind == ResourceTableOverlay::Kind::none) {
        stack_->setCurrentWidget(table_);
        return;
    }
    components::ui::EmptyState::Content content;
    content.title = QString::fromStdString(overlay.title);
    content.systemImage = QString::fromStdString(overlay.symbol);
    content.description = QString::fromStdString(overlay.description);
    content.mono = overlay.monospacedDescription;
    if (overlay.action != ResourceTableOverlay::Action::none) {
        content.actionTitle = QString::fromStdString(overlay.actionTitle());
        const ResourceTableOverlay::Action action = overlay.action;
        content.action = [this, action] {
            switch (action) {
            case ResourceTableOverlay::Action::retry:
                if (session_.selectedKind())
                    session_.selectKind(*session_.selectedKind());
                break;
            case ResourceTableOverlay::Action::clearSelectors:
                session_.applySelectors(std::nullopt, std::nullopt);
                break;
            case ResourceTableOverlay::Action::showAllNamespaces:
                session_.selectNamespace(ClusterSession::NamespaceScope::all());
                break;
            case ResourceTableOverlay::Action::none:
                break;
            }
        };
    }
    placeholder_->setContent(std::move(content));
    stack_->setCurrentWidget(placeholder_);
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
    std::optional<std::string> notice = state_->sortBanner();
    banner_->setVisible(notice.has_value());
    banner_->setText(QString::fromStdString(notice.value_or("")));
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
        Q_EMIT selectionChanged({});
        return;
    }
    if (selection_ == row->id)
        return;
    selection_ = row->id;
    Q_EMIT selectionChanged(QString::fromStdString(row->id));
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

void ResourceTableView::moveSelection(int step)
{
    std::optional<std::string> next = ResourceTableState::moveSelection(selection_, *runner_->rows(), step);
    if (!next)
        return;
    int row = model_->rowOf(*next);
    if (row < 0)
        return;
    table_->selectionModel()->setCurrentIndex(model_->index(row, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table_->scrollTo(model_->index(row, 0));
}

void ResourceTableView::focusFilter()
{
    filter_->setFocus(Qt::ShortcutFocusReason);
    filter_->selectAll();
}

bool ResourceTableView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_J || key->key() == Qt::Key_K) {
                if (runner_->rows()->empty())
                    return false;
                moveSelection(key->key() == Qt::Key_J ? 1 : -1);
                return true;
            }
            if (key->key() == Qt::Key_Slash) {
                focusFilter();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ResourceTableView::restartMetricsTask()
{
    const std::string id = state_->metricsTaskID(session_.dynamicClient() ? std::to_string(clientGeneration_) : "");
    if (id == metricsTaskID_)
        return;
    metricsTaskID_ = id;
    if (metricsTask_)
        tasks_->cancel(*metricsTask_);
    metricsTask_.reset();
    if (!state_->metricsVisible() || !session_.dynamicClient())
        return;
    const std::shared_ptr<watch::ResourceWatcher>& watcher = session_.resourceWatcher();
    if (state_->metricsResource() == "pods")
        metricsTask_ = tasks_->spawn(session_.metrics().pollPods(watcher ? watcher->namespaceName() : std::nullopt,
                                                                 *session_.dynamicClient()),
                                     "table pod metrics");
    else
        metricsTask_ = tasks_->spawn(session_.metrics().pollNodes(*session_.dynamicClient()), "table node metrics");
}

std::unique_ptr<QWidget> makeResourceTableView(ClusterSession& session, UserDefaults& defaults,
                                               PodBrowseState* podBrowse, QWidget* parent)
{
    return std::make_unique<ResourceTableView>(session, defaults, podBrowse, parent);
}

} // namespace dorvane::tables::ui
