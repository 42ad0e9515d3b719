#include "Dorvane/tables/ui/PodTableView.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/tables/PodBrowseState.h"
#include "Dorvane/tables/PodTableState.h"
#include "Dorvane/tables/StandardTextRules.h"
#include "Dorvane/tables/ui/PodTableItemModel.h"
#include "Dorvane/tables/ui/FirstColumnFill.h"
#include "Dorvane/tables/ui/ResourceCellDelegate.h"
#include "Dorvane/tables/ui/TableToggleButton.h"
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
namespace {

using Column = PodBrowseRow::Column;


// Ideal widths of the typed columns.
int idealWidth(Column column)
{
    switch (column) {
    case Column::name:
        return 320;
    case Column::status:
        return 150;
    case Column::ready:
        return 60;
    case Column::restarts:
        return 72;
    case Column::age:
        return 72;
    case Column::node:
        return 180;
    case Column::cpu:
        return 72;
    case Column::memory:
        return 80;
    }
    return 80;
}

} // namespace

PodTableView::PodTableView(ClusterSession& session, PodBrowseState& browse, QWidget* parent)
    : QWidget(parent), session_(session), browse_(browse), tasks_(std::make_unique<async::OwnedTasks>(async::mainExecutor()))
{
    setAccessibleName(QStringLiteral("Pod table"));
    model_ = new PodTableItemModel(standardTextRules(), this);
    filter_ = new QLineEdit(this);
    filter_->setClearButtonEnabled(true);
    filter_->setAccessibleName(QStringLiteral("Filter"));
    filter_->setPlaceholderText(QStringLiteral("Filter pods"));
    filter_->setMinimumWidth(220);
    wideButton_ = new TableToggleButton(QStringLiteral("Wide columns"), "rectangle.split.3x1", QStringLiteral("Show the Node column"),
                             this);
    metricsButton_ = new TableToggleButton(QStringLiteral("Metrics columns"), "gauge.with.needle",
                                QStringLiteral("Show live CPU and memory usage (metrics.k8s.io)"), this);
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(8, 6, 8, 6);
    toolbar->setSpacing(6);
    toolbar->addWidget(filter_);
    toolbar->addStretch(1);
    toolbar->addWidget(wideButton_);
    toolbar->addWidget(metricsButton_);

    notice_ = new QLabel(this);
    notice_->setFont(components::ui::DesignTokens::caption());
    notice_->setContentsMargins(8, 8, 8, 8);
    notice_->setAutoFillBackground(true);
    updateNoticePalette();
    notice_->setAccessibleName(QStringLiteral("Sort notice"));
    notice_->hide();

    table_ = new QTableView(this);
    table_->setModel(model_);
    table_->setAccessibleName(QStringLiteral("Pods"));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->setAlternatingRowColors(true);
    table_->setItemDelegate(new ResourceCellDelegate(table_));
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(24);
    table_->horizontalHeader()->setSectionsClickable(true);
    table_->horizontalHeader()->setSortIndicatorShown(true);
    table_->horizontalHeader()->setMinimumSectionSize(44);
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
    layout->addWidget(notice_);
    layout->addWidget(stack_, 1);

    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) { browse_.setFilter(text.toStdString()); });
    connect(wideButton_, &QToolButton::toggled, this, [this](bool on) { browse_.setWide(on); });
    connect(metricsButton_, &QToolButton::toggled, this, [this](bool on) { browse_.setMetrics(on); });
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, &PodTableView::headerClicked);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { userSelected(); });

    auto follow = [this](async::Signal<void()>& signal) { connections_.emplace_back(signal.connect([this] { refresh(); })); };
    follow(browse_.preferencesChanged);
    follow(browse_.selectionChanged);
    follow(session_.podWatcher().podsChanged);
    follow(session_.podWatcher().stateChanged);
    follow(session_.phaseChanged);
    follow(session_.namespaceScopeChanged);
    follow(session_.metrics().availableChanged);
    follow(session_.metrics().podSamplesChanged);
    connections_.emplace_back(session_.dynamicClientChanged.connect([this] {
        ++clientGeneration_;
        refresh();
    }));
    connections_.emplace_back(ageClock_.nowChanged.connect([this] { model_->setNow(ageClock_.now()); }));
    model_->setNow(ageClock_.now());
    tasks_->spawn(ageClock_.run(async::Clock::system()), "pod table age clock");
    refresh();
}

PodTableView::~PodTableView()
{
    tasks_.reset();
}

void PodTableView::updateNoticePalette()
{
    QPalette noticePalette = notice_->palette();
    noticePalette.setColor(QPalette::Window, components::ui::DesignTokens::subtleFill(palette()));
    noticePalette.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    notice_->setPalette(noticePalette);
}

void PodTableView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        updateNoticePalette();
    QWidget::changeEvent(event);
}

bool PodTableView::metricsShown() const
{
    return session_.metrics().available() == true && browse_.metrics();
}

void PodTableView::refresh()
{
    const bool shown = metricsShown();
    const PodWatcher::PodSnapshot& pods = session_.podWatcher().pods();
    std::vector<PodBrowseRow> rows = PodBrowseRow::rows({pods.begin(), pods.end()}, browse_.context(),
                                                        browse_.preferences(), session_.metrics().available() == true,
                                                        session_.metrics().podSamples());
    std::vector<Column> columns = PodTableState::columns(browse_.wide(), shown);
    const bool newColumns = columns != model_->columns();
    const int scroll = table_->verticalScrollBar()->value();
    applyingSelection_ = true;
    model_->setRows(std::move(rows), columns);
    const int row = browse_.selection() ? model_->rowOf(browse_.selection()->uid) : -1;
    if (row >= 0)
        table_->selectionModel()->setCurrentIndex(model_->index(row, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        // The highlight marks the selected pod only: a row that took its place is another pod, and
        // a click on it must select it.
        table_->selectionModel()->clear();
    applyingSelection_ = false;
    table_->verticalScrollBar()->setValue(scroll);
    if (newColumns) {
        for (std::size_t i = 1; i < columns.size(); ++i)
            table_->horizontalHeader()->resizeSection(static_cast<int>(i), idealWidth(columns[i]));
        nameFill_->setWanted(idealWidth(Column::name));
    }

    PodBrowseSort effective = PodBrowseRow::effectiveSort(browse_.preferences().sort, shown, browse_.wide());
    PodBrowseRow::Comparator comparator = PodBrowseRow::comparator(effective.column, effective.reverse);
    auto at = std::find(columns.begin(), columns.end(), comparator.column);
    {
        const QSignalBlocker blocker(table_->horizontalHeader());
        table_->horizontalHeader()->setSortIndicator(at == columns.end() ? -1 : static_cast<int>(at - columns.begin()),
                                                     comparator.reverse ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    std::optional<std::string> notice = PodTableState::sortNotice(browse_.preferences().sort, effective);
    notice_->setVisible(notice.has_value());
    notice_->setText(QString::fromStdString(notice.value_or("")));

    if (filter_->text().toStdString() != browse_.filter())
        filter_->setText(QString::fromStdString(browse_.filter()));
    {
        const QSignalBlocker wide(wideButton_);
        wideButton_->setChecked(browse_.wide());
        const QSignalBlocker metrics(metricsButton_);
        metricsButton_->setVisible(session_.metrics().available() == true);
        metricsButton_->setChecked(browse_.metrics());
    }
    updateOverlay();
    restartMetricsTask();
}

void PodTableView::updateOverlay()
{
    std::optional<std::string> failure;
    if (session_.phase().kind() == ClusterSession::ConnectionPhase::Case::failed)
        failure = session_.phase().message();
    const std::optional<ClusterSession::NamespaceScope>& scope = session_.namespaceScope();
    std::optional<std::string> ns = scope && scope->isNamed() ? std::optional<std::string>(scope->name()) : std::nullopt;
    PodTableOverlay overlay = PodTableState::overlay(failure, !session_.podWatcher().pods().empty(),
                                                     session_.podWatcher().state().kind(), model_->rows().empty(),
                                                     browse_.filter(), ns);
    if (overlay == shownOverlay_)
        return;
    shownOverlay_ = overlay;
    if (overlay.kind == PodTableOverlay::Kind::none) {
        stack_->setCurrentWidget(table_);
        return;
    }
    components::ui::EmptyState::Content content;
    content.title = QString::fromStdString(overlay.title);
    content.systemImage = QString::fromStdString(overlay.symbol);
    content.description = QString::fromStdString(overlay.description);
    content.mono = overlay.monospacedDescription;
    if (overlay.action == PodTableOverlay::Action::retry) {
        content.actionTitle = QStringLiteral("Retry");
        content.action = [this] { session_.reload(); };
    } else if (overlay.action == PodTableOverlay::Action::showAllNamespaces) {
        content.actionTitle = QStringLiteral("Show all namespaces");
        content.action = [this] { session_.selectNamespace(ClusterSession::NamespaceScope::all()); };
    }
    placeholder_->setContent(std::move(content));
    stack_->setCurrentWidget(placeholder_);
}

void PodTableView::restartMetricsTask()
{
    const std::optional<ClusterSession::NamespaceScope>& scope = session_.namespaceScope();
    std::optional<std::string> ns = scope && scope->isNamed() ? std::optional<std::string>(scope->name()) : std::nullopt;
    const std::string id = PodTableState::metricsTaskID(metricsShown(), ns,
                                                        session_.dynamicClient() ? std::to_string(clientGeneration_) : "");
    if (id == metricsTaskID_)
        return;
    metricsTaskID_ = id;
    if (metricsTask_)
        tasks_->cancel(*metricsTask_);
    metricsTask_.reset();
    if (!metricsShown() || !session_.dynamicClient() || !ns)
        return;
    metricsTask_ = tasks_->spawn(session_.metrics().pollPods(ns, *session_.dynamicClient()), "pod table metrics");
}

void PodTableView::headerClicked(int section)
{
    const std::vector<Column>& columns = model_->columns();
    if (section < 0 || section >= static_cast<int>(columns.size()))
        return;
    const Column column = columns[static_cast<std::size_t>(section)];
    PodBrowseSort effective = PodBrowseRow::effectiveSort(browse_.preferences().sort, metricsShown(), browse_.wide());
    PodBrowseRow::Comparator current = PodBrowseRow::comparator(effective.column, effective.reverse);
    PodBrowseRow::Comparator chosen{column, current.column == column && !current.reverse};
    PodBrowseRow::applySortOrder({chosen}, browse_, metricsShown());
}

void PodTableView::select(const std::string& uid)
{
    int row = model_->rowOf(uid);
    if (row < 0)
        return;
    table_->selectionModel()->setCurrentIndex(model_->index(row, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table_->scrollTo(model_->index(row, 0));
}

void PodTableView::userSelected()
{
    if (applyingSelection_)
        return;
    QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return; // the table never clears the window's selection
    const PodBrowseRow& row = model_->rows()[static_cast<std::size_t>(rows.front().row())];
    browse_.select(row.identity);
}

void PodTableView::focusFilter()
{
    filter_->setFocus(Qt::ShortcutFocusReason);
    filter_->selectAll();
}

bool PodTableView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier) {
            if (key->key() == Qt::Key_J || key->key() == Qt::Key_K) {
                std::optional<std::string> current =
                    browse_.selection() ? std::optional<std::string>(browse_.selection()->uid) : std::nullopt;
                std::optional<std::string> next =
                    PodTableState::moveSelection(current, model_->rows(), key->key() == Qt::Key_J ? 1 : -1);
                if (!next)
                    return false;
                select(*next);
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

} // namespace dorvane::tables::ui
