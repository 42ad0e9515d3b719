// Gives a table's first column (the name) the width the other columns leave free, never less than
// the width it wants, so that the last column keeps its own width and a right-aligned age or count
// sits next to its neighbours instead of at the far edge.
#pragma once

#include <QObject>

class QTableView;
class QWidget;

namespace dorvane::tables::ui {

class FirstColumnFill : public QObject {
    Q_OBJECT

public:
    explicit FirstColumnFill(QTableView* table);

    // The width the first column wants at least; fills at once.
    void setWanted(int width);
    void fill();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableView* table_;
    QWidget* viewport_;
    int wanted_ = 0;
    bool filling_ = false;
};

} // namespace dorvane::tables::ui
