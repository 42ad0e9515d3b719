#include "Dorvane/tables/ui/PodTableItemModel.h"

#include "Dorvane/tables/PodStatusSeverity.h"
#include "Dorvane/tables/PodTableState.h"
#include "Dorvane/tables/ProjectionDiff.h"
#include "Dorvane/tables/ui/TableRoles.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/tables/ui/RowChangePulses.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace dorvane::tables::ui {

using Column = PodBrowseRow::Column;

namespace {

bool isNumeric(Column column)
{
    return column == Column::restarts || column == Column::age || column == Column::cpu || column == Column::memory;
}

} // namespace

PodTableItemModel::PodTableItemModel(TextRules rules, QObject* parent)
    : QAbstractTableModel(parent), rules_(std::move(rules)), monoFont_(components::ui::DesignTokens::bodyMono()),
      pulses_(new RowChangePulses(this))
{
    connect(pulses_, &RowChangePulses::frame, this, [this] {
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {TableRoles::pulse});
    });
}

void PodTableItemModel::setRows(std::vector<PodBrowseRow> rows, std::vector<Column> columns)
{
    const watch::RowDiff change =
        columns == columns_ ? projectionDiff(
                                  rows_, rows, [](const PodBrowseRow& row) -> std::string_view { return row.id(); },
                                  [](const PodBrowseRow& old, const PodBrowseRow& now) {
                                      return !(old.identity == now.identity && old.value == now.value);
                                  })
                            : watch::RowDiff{};
    const std::size_t ranges = change.removed.size() + change.inserted.size() + change.changed.size();
    std::size_t kept = rows_.size();
    for (const watch::RowDiff::Range& range : change.removed)
        kept -= range.count;
    std::size_t arriving = 0;
    for (const watch::RowDiff::Range& range : change.inserted)
        arriving += range.count;
    // Two pods that claim one uid cannot be followed by id: they are shown afresh.
    const bool consistent = change.reordered ? rows.size() == rows_.size() : kept + arriving == rows.size();
    if (columns != columns_ || ranges > maximumRanges || !consistent) {
        beginResetModel();
        rows_ = std::move(rows);
        columns_ = std::move(columns);
        endResetModel();
        return;
    }
    if (change.reordered) {
        // Persistent indexes (selection, current) follow their pod's uid into the new order.
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList persistent = persistentIndexList();
        std::vector<std::string> uids;
        uids.reserve(static_cast<std::size_t>(persistent.size()));
        for (const QModelIndex& index : persistent)
            uids.push_back(rows_[static_cast<std::size_t>(index.row())].id());
        rows_ = std::move(rows);
        QModelIndexList moved;
        moved.reserve(persistent.size());
        for (qsizetype i = 0; i < persistent.size(); ++i) {
            const int row = rowOf(uids[static_cast<std::size_t>(i)]);
            moved.push_back(row < 0 ? QModelIndex() : index(row, persistent[i].column()));
        }
        changePersistentIndexList(persistent, moved);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        return;
    }
    // Removals from the last range down and insertions from the first up, each against the rows of
    // the step before: the rows in between keep their indexes, so selection and scroll stay.
    for (auto range = change.removed.rbegin(); range != change.removed.rend(); ++range) {
        const auto first = rows_.begin() + static_cast<std::ptrdiff_t>(range->first);
        beginRemoveRows({}, static_cast<int>(range->first), static_cast<int>(range->first + range->count) - 1);
        rows_.erase(first, first + static_cast<std::ptrdiff_t>(range->count));
        endRemoveRows();
    }
    for (const watch::RowDiff::Range& range : change.inserted) {
        beginInsertRows({}, static_cast<int>(range.first), static_cast<int>(range.first + range.count) - 1);
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(range.first),
                     std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(range.first)),
                     std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(range.first + range.count)));
        endInsertRows();
    }
    for (const watch::RowDiff::Range& range : change.changed) {
        for (std::size_t i = range.first; i < range.first + range.count; ++i) {
            rows_[i] = std::move(rows[i]);
            pulses_->start(rows_[i].id());
        }
        Q_EMIT dataChanged(index(static_cast<int>(range.first), 0),
                           index(static_cast<int>(range.first + range.count) - 1, columnCount() - 1));
    }
}

void PodTableItemModel::setNow(std::chrono::system_clock::time_point now)
{
    if (now == now_)
        return;
    now_ = now;
    auto age = std::find(columns_.begin(), columns_.end(), Column::age);
    if (age == columns_.end() || rows_.empty())
        return;
    const int column = static_cast<int>(age - columns_.begin());
    Q_EMIT dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::DisplayRole});
}

int PodTableItemModel::rowOf(const std::string& uid) const
{
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id() == uid)
            return static_cast<int>(i);
    }
    return -1;
}

int PodTableItemModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PodTableItemModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant PodTableItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const PodBrowseRow& row = rows_[static_cast<std::size_t>(index.row())];
    const Column column = columns_[static_cast<std::size_t>(index.column())];
    const components::PodRow& value = row.value;
    auto text = [&]() -> std::string {
        switch (column) {
        case Column::name:
            return value.name;
        case Column::status:
            return value.statusText;
        case Column::ready:
            return value.readyText;
        case Column::restarts:
            return std::to_string(value.restarts);
        case Column::age:
            return PodTableState::ageText(row, now_, rules_);
        case Column::node:
            return value.node;
        case Column::cpu:
            return value.cpuText;
        case Column::memory:
            return value.memoryText;
        }
        return {};
    };
    const bool numeric = isNumeric(column);
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(text());
    case Qt::ToolTipRole:
        return column == Column::name || column == Column::node ? QString::fromStdString(text()) : QVariant();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case Qt::FontRole:
        return column == Column::name || column == Column::node ? QVariant(monoFont_)
                                                                : QVariant();
    case TableRoles::pulse:
        return column == Column::name ? pulses_->opacity(row.id()) : 0.0;
    case TableRoles::secondary:
        return column == Column::node;
    case TableRoles::severity:
        if (column != Column::status)
            return {};
        return static_cast<int>(podStatusSeverity(value.statusText, value.readyText, false));
    case TableRoles::rowLabel:
    case Qt::AccessibleTextRole:
        return QString::fromStdString(PodTableState::accessibilityLabel(row, now_, rules_));
    default:
        return {};
    }
}

QVariant PodTableItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const Column column = columns_[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole)
        return QString::fromStdString(PodTableState::title(column));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue((isNumeric(column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

} // namespace dorvane::tables::ui
