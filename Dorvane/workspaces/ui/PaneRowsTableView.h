// The rows of a workspace pane: a one-column table of rows of one height (a list view lays every
// row out again on each insertion) that works only for what it shows. A busy list changes mostly
// where nobody looks: rows inserted or removed below the last shown row, or changed outside the
// shown ones, update the scroll range and leave the viewport (and the card behind it) unpainted.
// The row header, which walks every row for each removal, only counts the rows, and follows the
// count once per publication of a `PaneRowsItemModel` rather than once per range.
#pragma once

#include <QTableView>

namespace dorvane::workspaces::ui {

class PaneRowsTableView : public QTableView {
    Q_OBJECT
public:
    explicit PaneRowsTableView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void doItemsLayout() override;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    class RowCount;
    // What the row insertions and removals since the last layout moved.
    enum class Moved { nothing, unshownRows, shownRows };
    int rowHeight() const;
    // Whether rows from `first` on move or change what the viewport shows.
    bool reachesShownRows(int first) const;
    void noteRowsMoving(int first);

    RowCount* rowCount_ = nullptr;
    Moved moved_ = Moved::nothing;
};

} // namespace dorvane::workspaces::ui
