// A table over rows the core has already filtered and sorted: whole rows, one at a time, no grid
// and no wrapping, each row as tall as its cells ask, and headers that a click sorts by (the view
// reorders the rows; the table only shows the indicator).
#pragma once

#include <QHeaderView>
#include <QTableView>

#include <vector>

class QWidget;

namespace dorvane::components::ui {

QTableView* sortedRowsTable(const char* accessibleName, QWidget* parent);

/// Shows `row` as the table's selection (none when negative), with `selecting` set meanwhile so the
/// view's own selection handler can tell the change came from the model, not the user.
void showSelectedRow(QTableView* table, int row, bool& selecting);

/// A click on the header of `column`, which sorts by `key`: the key that sorts first already is
/// reversed; any other becomes the only one, ascending. The header shows the order.
template <typename Comparator, typename Key>
void sortByHeader(QTableView* table, int column, Key key, std::vector<Comparator>& order)
{
    if (!order.empty() && order.front().key == key)
        order.front().ascending = !order.front().ascending;
    else
        order = {{key, true}};
    table->horizontalHeader()->setSortIndicator(column, order.front().ascending ? Qt::AscendingOrder
                                                                               : Qt::DescendingOrder);
}

} // namespace dorvane::components::ui
