#include "Dorvane/workspaces/ui/PaneRowsTableView.h"

#include "Dorvane/workspaces/ui/PaneRowsItemModel.h"

#include <QAbstractListModel>
#include <QAccessible>
#include <QHeaderView>

#include <algorithm>
#include <utility>

namespace dorvane::workspaces::ui {

// As many empty rows as the shown model has, for the row header.
class PaneRowsTableView::RowCount final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count_; }
    QVariant data(const QModelIndex&, int) const override { return {}; }

    // The rows are alike, so the difference comes or goes at the end, in one step.
    void follow(int count)
    {
        if (count > count_) {
            beginInsertRows({}, count_, count - 1);
            count_ = count;
            endInsertRows();
        } else if (count < count_) {
            beginRemoveRows({}, count, count_ - 1);
            count_ = count;
            endRemoveRows();
        }
    }
    void reset(int count)
    {
        beginResetModel();
        count_ = count;
        endResetModel();
    }

private:
    int count_ = 0;
};

PaneRowsTableView::PaneRowsTableView(QWidget* parent) : QTableView(parent), rowCount_(new RowCount(this)) {}

void PaneRowsTableView::setModel(QAbstractItemModel* model)
{
    if (auto* previous = this->model())
        disconnect(previous, nullptr, this, nullptr);
    QTableView::setModel(model);
    moved_ = Moved::shownRows;
    rowCount_->reset(model ? model->rowCount() : 0);
    verticalHeader()->setModel(rowCount_);
    if (!model)
        return;
    // Before the change, while the shown rows are still where they were.
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int) { noteRowsMoving(first); });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int) { noteRowsMoving(first); });
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { moved_ = Moved::shownRows; });
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { moved_ = Moved::shownRows; });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { rowCount_->reset(this->model()->rowCount()); });
    const auto follow = [this] { rowCount_->follow(this->model()->rowCount()); };
    if (auto* rows = qobject_cast<PaneRowsItemModel*>(model)) {
        connect(rows, &PaneRowsItemModel::published, this, follow);
    } else {
        connect(model, &QAbstractItemModel::rowsInserted, this, follow);
        connect(model, &QAbstractItemModel::rowsRemoved, this, follow);
    }
}

int PaneRowsTableView::rowHeight() const { return std::max(1, verticalHeader()->defaultSectionSize()); }

bool PaneRowsTableView::reachesShownRows(int first) const
{
    // Rows of one height; a viewport that is not full shows where rows past the end would be.
    const int lastShown = (verticalHeader()->offset() + viewport()->height() - 1) / rowHeight();
    return first <= lastShown;
}

void PaneRowsTableView::noteRowsMoving(int first)
{
    if (moved_ == Moved::shownRows)
        return;
    moved_ = reachesShownRows(first) ? Moved::shownRows : Moved::unshownRows;
}

void PaneRowsTableView::doItemsLayout()
{
    const Moved moved = std::exchange(moved_, Moved::nothing);
    if (moved != Moved::unshownRows) {
        QTableView::doItemsLayout();
        return;
    }
    // Only rows below the shown ones came or went: the scroll range follows, the pixels stay. The
    // attribute is held for the call alone; re-enabling updates the ordinary way would repaint.
    QWidget* port = viewport();
    const bool blocked = port->testAttribute(Qt::WA_UpdatesDisabled);
    port->setAttribute(Qt::WA_UpdatesDisabled, true);
    QTableView::doItemsLayout();
    port->setAttribute(Qt::WA_UpdatesDisabled, blocked);
}

void PaneRowsTableView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                    const QList<int>& roles)
{
    const int firstShown = verticalHeader()->offset() / rowHeight();
    const bool unshown = bottomRight.row() < firstShown || !reachesShownRows(topLeft.row());
    // Assistive technology hears of every change.
    if (unshown && !QAccessible::isActive())
        return;
    QTableView::dataChanged(topLeft, bottomRight, roles);
}

} // namespace dorvane::workspaces::ui
