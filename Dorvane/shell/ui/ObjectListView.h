// The centre of a connected cluster window until a table view is plugged in: the names of the
// objects the main list holds, with the window's selection.
#pragma once

#include "Dorvane/shell/WindowSelection.h"

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <vector>

class QListView;
class QStandardItemModel;

namespace dorvane::components::ui {
class EmptyState;
} // namespace dorvane::components::ui

namespace dorvane::shell::ui {

class ObjectListView : public QWidget {
    Q_OBJECT
public:
    explicit ObjectListView(WindowSelection& selection, QWidget* parent = nullptr);
    ~ObjectListView() override;

private:
    void reload();
    void showSelection();
    void showEmpty();

    WindowSelection& selection_;
    QListView* list_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    components::ui::EmptyState* empty_ = nullptr;
    std::vector<ListedObject> shown_;
    bool applying_ = false;
    std::vector<boost::signals2::scoped_connection> connections_;
    boost::signals2::scoped_connection watcherRows_;
};

} // namespace dorvane::shell::ui
