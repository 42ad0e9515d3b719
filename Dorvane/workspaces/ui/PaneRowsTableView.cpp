#include "Dorvane/workspaces/ui/PaneRowsTableView.h"

#include <QAccessible>

namespace dorvane::workspaces::ui {

PaneRowsTableView::PaneRowsTableView(QWidget* parent) : QTableView(parent) {}

void PaneRowsTableView::setModel(QAbstractItemModel* model)
{
    if (auto* previous = this->model())
        disconnect(previous, nullptr, this, nullptr);
    QTableView::setModel(model);
    moved_ = Moved::shownRows;
    if (!model)
        return;
    // Before the change, while the shown rows are still where they were.
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int) { noteRowsMoving(first); });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int) { noteRowsMoving(first); });
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { moved_ = Moved::shownRows; });
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { moved_ = Moved::shownRows; });
}

bool PaneRowsTableView::reachesShownRows(int first) const
{
    const int lastShown = rowAt(viewport()->height() - 1);
    // A viewport that is not full shows the end of the list, where every change lands.
    return lastShown < 0 || first <= lastShown;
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
    const int firstShown = rowAt(0);
    const bool unshown = firstShown >= 0 && (bottomRight.row() < firstShown || !reachesShownRows(topLeft.row()));
    // Assistive technology hears of every change.
    if (unshown && !QAccessible::isActive())
        return;
    QTableView::dataChanged(topLeft, bottomRight, roles);
}

} // namespace dorvane::workspaces::ui
