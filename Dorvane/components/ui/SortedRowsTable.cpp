#include "Dorvane/components/ui/SortedRowsTable.h"

#include <QHeaderView>
#include <QTableView>

namespace dorvane::components::ui {

QTableView* sortedRowsTable(const char* accessibleName, QWidget* parent)
{
    auto* table = new QTableView(parent);
    table->setAccessibleName(QString::fromUtf8(accessibleName));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto* header = table->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setHighlightSections(false);
    return table;
}

void showSelectedRow(QTableView* table, int row, bool& selecting)
{
    selecting = true;
    if (row < 0)
        table->clearSelection();
    else if (table->currentIndex().row() != row)
        table->selectRow(row);
    selecting = false;
}

} // namespace dorvane::components::ui
