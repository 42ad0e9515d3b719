#include "Dorvane/tables/ui/PodTableView.h"

#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/tables/PodBrowseState.h"
#include "Dorvane/tables/PodTableState.h"
#include "Dorvane/tables/StandardTextRules.h"
#include "Dorvane/tables/ui/PodTableItemModel.h"
#include "Dorvane/tables/ui/FirstColumnFill.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>

#include <algorithm>

namespace dorvane::tables::ui {
namespace {

using Column = PodBrowseRow::Column;


// The typed columns' widths: a resize stays between the minimum and the maximum (0: none).
struct ColumnWidth {
    int minimum;
    int ideal;
    int maximum;
};

ColumnWidth widthOf(Column column)
{
    switch (column) {
    case Column::name:
        return {220, 320, 0};
    case Column::status:
        return {100, 150, 0};
    case Column::ready:
        return {44, 52, 72};
    case Column::restarts:
        return {52, 62, 84};
    case Column::age:
        return {48, 64, 92};
    case Column::node:
        return {120, 180, 0};
    case Column::cpu:
        return {52, 64, 92};
    case Column::memory:
        return {56, 72, 100};
    }
    return {44, 80, 0};
}

} // namespace

PodTableView::PodTableView(ClusterSession& session, PodBrowseState& browse, QWidget* parent)
    : TableViewFrame(session,
                     {QStringLiteral("Pod table"), QStringLiteral("Pods"), QStringLiteral("Show the Node column"), 44},
                     parent),
      browse_(browse)
{
    model_ = new PodTableItemModel(standardTextRules(), this);
    setRowsModel(model_);
    filter_->setPlaceholderText(QStringLiteral("Filter pods"));

    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) { browse_.setFilter(text.toStdString()); });
    connect(wideButton_, &QToolButton::toggled, this, [this](bool on) { browse_.setWide(on); });
    connect(metricsButton_, &QToolButton::toggled, this, [this](bool on) { browse_.setMetrics(on); });
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, &PodTableView::headerClicked);
    connect(table_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        const auto& columns = model_->columns();
        if (section < 0 || section >= static_cast<int>(columns.size()))
            return;
        const ColumnWidth width = widthOf(columns[static_cast<std::size_t>(section)]);
        const int kept = std::max(width.minimum, width.maximum > 0 ? std::min(size, width.maximum) : size);
        if (kept != size)
            table_->horizontalHeader()->resizeSection(section, kept);
    });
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
    connections_.emplace_back(session_.dynamicClientChanged.connect([this] { refresh(); }));
    connections_.emplace_back(ageClock_.nowChanged.connect([this] { model_->setNow(ageClock_.now()); }));
    model_->setNow(ageClock_.now());
    refresh();
}

PodTableView::~PodTableView() = default;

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
            table_->horizontalHeader()->resizeSection(static_cast<int>(i), widthOf(columns[i]).ideal);
        // The Name column takes the room the others leave, and never less than its minimum.
        nameFill_->setWanted(widthOf(Column::name).minimum);
    }

    PodBrowseSort effective = PodBrowseRow::effectiveSort(browse_.preferences().sort, shown, browse_.wide());
    PodBrowseRow::Comparator comparator = PodBrowseRow::comparator(effective.column, effective.reverse);
    auto at = std::find(columns.begin(), columns.end(), comparator.column);
    {
        const QSignalBlocker blocker(table_->horizontalHeader());
        table_->horizontalHeader()->setSortIndicator(at == columns.end() ? -1 : static_cast<int>(at - columns.begin()),
                                                     comparator.reverse ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    showNotice(PodTableState::sortNotice(browse_.preferences().sort, effective));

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
    TableOverlay overlay = PodTableState::overlay(failure, !session_.podWatcher().pods().empty(),
                                                  session_.podWatcher().state().kind(), model_->rows().empty(),
                                                  browse_.filter(), ns);
    showOverlay(overlay, [this](TableOverlay::Action action) {
        if (action == TableOverlay::Action::retry)
            session_.reload();
        else if (action == TableOverlay::Action::showAllNamespaces)
            session_.selectNamespace(ClusterSession::NamespaceScope::all());
    });
}

void PodTableView::restartMetricsTask()
{
    const std::optional<ClusterSession::NamespaceScope>& scope = session_.namespaceScope();
    std::optional<std::string> ns = scope && scope->isNamed() ? std::optional<std::string>(scope->name()) : std::nullopt;
    if (!renewMetricsTask(PodTableState::metricsTaskID(metricsShown(), ns, clientIdentity())))
        return;
    if (!metricsShown() || !session_.dynamicClient() || !ns)
        return;
    startMetricsTask(session_.metrics().pollPods(ns, *session_.dynamicClient()), "pod table metrics");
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

bool PodTableView::moveSelection(int step)
{
    std::optional<std::string> current =
        browse_.selection() ? std::optional<std::string>(browse_.selection()->uid) : std::nullopt;
    std::optional<std::string> next = PodTableState::moveSelection(current, model_->rows(), step);
    if (!next)
        return false;
    select(*next);
    return true;
}

} // namespace dorvane::tables::ui
