#include "Dorvane/tables/ui/ResourceTableItemModel.h"

#include "Dorvane/tables/PodStatusSeverity.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/tables/ui/RowChangePulses.h"
#include "Platform/async/BackgroundRelease.h"

#include <utility>

namespace dorvane::tables::ui {

ResourceTableItemModel::ResourceTableItemModel(TextRules rules, QObject* parent)
    : QAbstractTableModel(parent), rules_(std::move(rules)), monoFont_(components::ui::DesignTokens::bodyMono()),
      pulses_(new RowChangePulses(this))
{
    connect(pulses_, &RowChangePulses::frame, this, [this] {
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {TableRoles::pulse});
    });
}

ResourceTableCells ResourceTableItemModel::cells() const
{
    return {serverColumns_, watcherNamespace_, metricsResource_, samples_, rules_, podKind_};
}

void ResourceTableItemModel::setColumns(std::vector<client::TableColumnDefinition> serverColumns,
                                        std::vector<client::TableColumnDefinition> dataColumns,
                                        std::optional<std::string> watcherNamespace,
                                        std::optional<std::string> metricsResource, bool podKind)
{
    if (serverColumns == serverColumns_ && dataColumns == dataColumns_ && watcherNamespace == watcherNamespace_ &&
        metricsResource == metricsResource_ && podKind == podKind_)
        return;
    beginResetModel();
    serverColumns_ = std::move(serverColumns);
    dataColumns_ = std::move(dataColumns);
    watcherNamespace_ = std::move(watcherNamespace);
    metricsResource_ = std::move(metricsResource);
    podKind_ = podKind;
    endResetModel();
}

void ResourceTableItemModel::publish(Rows rows, const watch::RowDiff& change)
{
    const std::size_t ranges = change.removed.size() + change.inserted.size();
    if (change.reordered || ranges > maximumRanges) {
        if (change.reordered && rows->size() == rows_->size()) {
            // Same rows, new order: persistent indexes (selection, current) follow their row ids.
            Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
            const QModelIndexList persistent = persistentIndexList();
            std::vector<std::string> ids;
            ids.reserve(static_cast<std::size_t>(persistent.size()));
            for (const QModelIndex& index : persistent)
                ids.push_back(index.row() < count_ ? (*rows_)[static_cast<std::size_t>(index.row())]->id : "");
            async::releaseInBackground(std::exchange(rows_, std::move(rows)));
            QModelIndexList moved;
            moved.reserve(persistent.size());
            for (qsizetype i = 0; i < persistent.size(); ++i) {
                int row = ids[static_cast<std::size_t>(i)].empty() ? -1 : rowOf(ids[static_cast<std::size_t>(i)]);
                moved.push_back(row < 0 ? QModelIndex() : index(row, persistent[i].column()));
            }
            changePersistentIndexList(persistent, moved);
            Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
            return;
        }
        beginResetModel();
        async::releaseInBackground(std::exchange(rows_, std::move(rows)));
        count_ = static_cast<int>(rows_->size());
        endResetModel();
        return;
    }
    for (auto range = change.removed.rbegin(); range != change.removed.rend(); ++range) {
        const int first = static_cast<int>(range->first);
        beginRemoveRows({}, first, first + static_cast<int>(range->count) - 1);
        count_ -= static_cast<int>(range->count);
        endRemoveRows();
    }
    for (const watch::RowDiff::Range& range : change.inserted) {
        const int first = static_cast<int>(range.first);
        beginInsertRows({}, first, first + static_cast<int>(range.count) - 1);
        count_ += static_cast<int>(range.count);
        endInsertRows();
    }
    // The rows shown until now are freed off the main thread, here and above.
    async::releaseInBackground(std::exchange(rows_, std::move(rows)));
    count_ = static_cast<int>(rows_->size());
    for (const watch::RowDiff::Range& range : change.changed) {
        for (std::size_t i = range.first; i < range.first + range.count; ++i)
            pulses_->start((*rows_)[i]->id);
        const int first = static_cast<int>(range.first);
        Q_EMIT dataChanged(index(first, 0), index(first + static_cast<int>(range.count) - 1, columnCount() - 1));
    }
}

void ResourceTableItemModel::changeColumns(const std::vector<int>& columns)
{
    if (count_ == 0)
        return;
    for (int column : columns)
        Q_EMIT dataChanged(index(0, column), index(count_ - 1, column), {Qt::DisplayRole, Qt::ToolTipRole, TableRoles::rowLabel});
}

void ResourceTableItemModel::setNow(std::chrono::system_clock::time_point now)
{
    if (now == now_)
        return;
    now_ = now;
    std::vector<int> ageColumns;
    for (std::size_t i = 0; i < dataColumns_.size(); ++i) {
        if (ResourceTableCells::isAgeColumn(dataColumns_[i]))
            ageColumns.push_back(static_cast<int>(i) + 1);
    }
    changeColumns(ageColumns);
}

void ResourceTableItemModel::setSamples(MetricsStore::Samples samples)
{
    if (samples == samples_)
        return;
    samples_ = std::move(samples);
    std::vector<int> metricColumns;
    for (std::size_t i = 0; i < dataColumns_.size(); ++i) {
        if (dataColumns_[i].format == "metrics-cpu" || dataColumns_[i].format == "metrics-memory")
            metricColumns.push_back(static_cast<int>(i) + 1);
    }
    changeColumns(metricColumns);
}

const client::TableColumnDefinition* ResourceTableItemModel::dataColumn(int column) const
{
    if (column < 1 || column > static_cast<int>(dataColumns_.size()))
        return nullptr;
    return &dataColumns_[static_cast<std::size_t>(column - 1)];
}

Row ResourceTableItemModel::rowAt(int row) const
{
    if (row < 0 || row >= count_ || row >= static_cast<int>(rows_->size()))
        return nullptr;
    return (*rows_)[static_cast<std::size_t>(row)];
}

int ResourceTableItemModel::rowOf(const std::string& id) const
{
    for (std::size_t i = 0; i < rows_->size(); ++i) {
        if ((*rows_)[i]->id == id)
            return static_cast<int>(i);
    }
    return -1;
}

Qt::Alignment ResourceTableItemModel::alignment(const client::TableColumnDefinition* column)
{
    // Ages and restart counts read as numbers whatever type the server gives their columns.
    const bool trailing = column && (ResourceTableCells::isNumericType(column->type) ||
                                     ResourceTableCells::isAgeColumn(*column) || column->name == "Restarts");
    return (trailing ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

int ResourceTableItemModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count_;
}

int ResourceTableItemModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(dataColumns_.size()) + 1;
}

QVariant ResourceTableItemModel::data(const QModelIndex& index, int role) const
{
    Row row = rowAt(index.row());
    if (!row)
        return {};
    const client::TableColumnDefinition* column = dataColumn(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(column ? cells().text(*row, *column, now_) : row->name);
    case Qt::ToolTipRole:
        return QString::fromStdString(column ? cells().tooltip(*row, *column) : row->name);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignment(column));
    case Qt::FontRole:
        if (!column)
            return monoFont_;
        return {};
    case TableRoles::secondary:
        return column && column->priority.value_or(0) >= 1;
    case TableRoles::severity:
        if (!column || !ResourceTableCells::isStatusChip(*column, podKind_))
            return {};
        return static_cast<int>(podStatusSeverity(cells().text(*row, *column, now_), cells().readyText(*row),
                                                         row->deletionRequested));
    case TableRoles::deletion:
        return !column && row->deletionRequested;
    case TableRoles::pulse:
        return column ? 0.0 : pulses_->opacity(row->id);
    case TableRoles::rowLabel:
    case Qt::AccessibleTextRole:
        return QString::fromStdString(cells().accessibilityLabel(*row, dataColumns_, now_));
    default:
        return {};
    }
}

QVariant ResourceTableItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    const client::TableColumnDefinition* column = dataColumn(section);
    if (role == Qt::DisplayRole)
        return section == 0 ? QStringLiteral("Name") : column ? QString::fromStdString(column->name) : QVariant();
    if (role == Qt::ToolTipRole && column && column->description)
        return QString::fromStdString(*column->description);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(alignment(column));
    return {};
}

} // namespace dorvane::tables::ui
