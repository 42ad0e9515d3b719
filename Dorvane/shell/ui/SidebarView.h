// The left column of a cluster window: the context switcher, the kind filter, the Observe modes,
// favourites and the resource catalogue, and the status line at the foot.
#pragma once

#include "Dorvane/shell/SidebarContent.h"
#include "Dorvane/shell/WindowSelection.h"

#include <QPersistentModelIndex>
#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAction;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace dorvane::shell::ui {

class ClusterSwitcher;
class StatusLineView;

class SidebarView : public QWidget {
    Q_OBJECT
public:
    SidebarView(WindowSelection& selection, std::function<void(const std::string&)> openContext,
                QWidget* parent = nullptr);
    ~SidebarView() override;

    QTreeWidget* list() const { return tree_; }
    StatusLineView* statusLine() const { return status_; }

    /// What a drag of the current favourite row dropped at `at` (in the list's viewport) does: the
    /// favourite moves there among those shown. False when the drop is no favourite move.
    bool dropFavorite(const QPoint& at);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void refreshStatus();
    void choose(QTreeWidgetItem* item);
    void showContextMenu(const QPoint& at);
    // Where a drop at `at` puts dragged favourites among those shown; none outside the section.
    std::optional<std::size_t> favoriteDropPosition(const QPoint& at) const;

    struct Row {
        enum class Kind { mode, resource } kind;
        WindowMode mode = WindowMode::firehose;
        client::ResourceKind resource;
    };

    WindowSelection& selection_;
    ClusterSwitcher* switcher_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QAction* filterSymbol_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    StatusLineView* status_ = nullptr;
    std::set<std::string> expandedGroups_;
    std::vector<Row> rows_;
    bool rebuilding_ = false;
    QTreeWidgetItem* favorites_ = nullptr; // the Favorites header while the section shows
    QPersistentModelIndex resting_; // the row last chosen, where the focus frame returns after a header click
    bool rebuildPending_ = false;
    std::vector<boost::signals2::scoped_connection> connections_;
    boost::signals2::scoped_connection watcherState_;
};

} // namespace dorvane::shell::ui
