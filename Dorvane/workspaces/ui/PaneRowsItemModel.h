// The rows of one workspace pane for a list view: the watcher's published snapshot as it is, or
// newest first for event lists. A publication becomes the watcher's own diff (rows removed,
// inserted and changed), so hover and scroll position survive; newest-first lists are laid out anew.
#pragma once

#include "Dorvane/watch/ResourceWatcher.h"

#include <QAbstractListModel>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <vector>

namespace dorvane::workspaces::ui {

class PaneRowsItemModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { rowRole = Qt::UserRole + 1 };

    explicit PaneRowsItemModel(QObject* parent = nullptr);

    /// The list to show; none shows nothing.
    void setWatcher(std::shared_ptr<watch::ResourceWatcher> watcher, bool newestFirst);
    void setActivatable(bool activatable);
    const std::shared_ptr<watch::ResourceWatcher>& watcher() const { return watcher_; }
    bool activatable() const { return activatable_; }

    /// The row shown at `position`; null outside the list.
    const watch::RowItem* rowAt(int position) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

Q_SIGNALS:
    /// After all of one publication's row changes (not after a reset).
    void published();

private:
    void publish();
    void resetRows();
    void releaseShown(std::shared_ptr<const watch::RowSnapshot> next);

    std::shared_ptr<watch::ResourceWatcher> watcher_;
    bool newestFirst_ = false;
    bool activatable_ = false;
    std::shared_ptr<const watch::RowSnapshot> snapshot_;
    std::vector<watch::Row> newest_; // only for newest-first lists
    int count_ = 0;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::workspaces::ui
