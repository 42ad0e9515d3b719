#include "Dorvane/workspaces/ui/PaneRowsItemModel.h"

#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/workspaces/PaneRowOrder.h"
#include "Platform/async/BackgroundRelease.h"

namespace dorvane::workspaces::ui {

PaneRowsItemModel::PaneRowsItemModel(QObject* parent) : QAbstractListModel(parent) {}

void PaneRowsItemModel::setWatcher(std::shared_ptr<watch::ResourceWatcher> watcher, bool newestFirst)
{
    if (watcher == watcher_ && newestFirst == newestFirst_)
        return;
    connections_.clear();
    watcher_ = std::move(watcher);
    newestFirst_ = newestFirst;
    if (watcher_) {
        connections_.emplace_back(watcher_->rowsChanged.connect([this] { publish(); }));
        connections_.emplace_back(watcher_->columnsChanged.connect([this] {
            if (rowCount() > 0)
                Q_EMIT dataChanged(index(0), index(rowCount() - 1));
        }));
    }
    resetRows();
}

void PaneRowsItemModel::setActivatable(bool activatable)
{
    if (activatable == activatable_)
        return;
    activatable_ = activatable;
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {Qt::ToolTipRole});
}

void PaneRowsItemModel::resetRows()
{
    beginResetModel();
    releaseShown(watcher_ ? watcher_->snapshot() : nullptr);
    newest_ = newestFirst_ && snapshot_ ? PaneRowOrder::newestFirst(*snapshot_) : std::vector<watch::Row>{};
    count_ = snapshot_ ? static_cast<int>(snapshot_->size()) : 0;
    endResetModel();
}

void PaneRowsItemModel::publish()
{
    const auto& next = watcher_->snapshot();
    const auto& diff = watcher_->diff();
    std::size_t expected = snapshot_ ? snapshot_->size() : 0;
    for (const auto& range : diff.removed)
        expected -= std::min(expected, range.count);
    for (const auto& range : diff.inserted)
        expected += range.count;
    // A diff applies only to the snapshot just before it; anything else is shown anew.
    if (newestFirst_ || diff.reordered || !snapshot_ || expected != next->size()) {
        resetRows();
        return;
    }
    for (auto range = diff.removed.rbegin(); range != diff.removed.rend(); ++range) {
        const int first = static_cast<int>(range->first);
        beginRemoveRows({}, first, first + static_cast<int>(range->count) - 1);
        count_ -= static_cast<int>(range->count);
        endRemoveRows();
    }
    // Insertions read the new snapshot, whose first rows are already in place.
    releaseShown(next);
    for (const auto& range : diff.inserted) {
        const int first = static_cast<int>(range.first);
        beginInsertRows({}, first, first + static_cast<int>(range.count) - 1);
        count_ += static_cast<int>(range.count);
        endInsertRows();
    }
    for (const auto& range : diff.changed) {
        const int first = static_cast<int>(range.first);
        Q_EMIT dataChanged(index(first), index(first + static_cast<int>(range.count) - 1));
    }
    Q_EMIT published();
}

void PaneRowsItemModel::releaseShown(std::shared_ptr<const watch::RowSnapshot> next)
{
    // The pane may hold the last share of the snapshot it showed, and with it the rows that
    // publication replaced: they are freed off the main thread.
    if (auto previous = std::exchange(snapshot_, std::move(next)))
        async::releaseInBackground(std::shared_ptr<const void>(std::move(previous)));
}

const watch::RowItem* PaneRowsItemModel::rowAt(int position) const
{
    if (position < 0 || position >= rowCount())
        return nullptr;
    const auto at = static_cast<std::size_t>(position);
    if (!newestFirst_ && at >= snapshot_->size())
        return nullptr;
    return newestFirst_ ? newest_[at].get() : (*snapshot_)[at].get();
}

int PaneRowsItemModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count_;
}

QVariant PaneRowsItemModel::data(const QModelIndex& index, int role) const
{
    const auto* row = rowAt(index.row());
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return components::ui::qs(row->name);
    case Qt::ToolTipRole: return activatable_ ? QVariant(QStringLiteral("Open in cluster window")) : QVariant();
    default: return {};
    }
}

} // namespace dorvane::workspaces::ui
