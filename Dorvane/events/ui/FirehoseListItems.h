// The Qt item model behind the event stream's list: the visible events flat, or one top-level
// row per object group with its events beneath. It maps what the core computed; nothing more.
#pragma once

#include "Dorvane/events/FirehoseEvent.h"
#include "Dorvane/events/ObjectGroup.h"
#include "Dorvane/watch/RowDiff.h"

#include <QAbstractItemModel>

#include <functional>
#include <string>
#include <vector>

namespace dorvane::events::ui {

class FirehoseListItems : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { eventRole = Qt::UserRole + 1, groupRole, idRole };

    /// `spokenText` gives each event row its accessible text.
    explicit FirehoseListItems(std::function<QString(const FirehoseEvent&)> spokenText, QObject* parent = nullptr);

    /// Replaces the rows: `visible` as they are, or grouped. While the grouping stays, the rows the
    /// views hold on to follow their events, by the smallest change (rows removed, inserted and
    /// changed), or, flat, by one change of layout when the rows moved or changed in many places.
    void setRows(std::vector<FirehoseEventPtr> visible, bool grouped);
    bool grouped() const { return grouped_; }
    /// The row of the event with this buffer key; invalid when it is not listed.
    QModelIndex indexOf(const std::string& id) const;
    /// The event of a row; null for a group's row.
    FirehoseEventPtr eventAt(const QModelIndex& index) const;
    /// The group of a top-level row while grouped; null otherwise.
    const ObjectGroup* groupAt(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void moveHeldRows(std::vector<FirehoseEventPtr> visible);
    // Applies `diff` from `rows` to `next` under `parent`; `changed(first, count)` takes over the
    // rows that stayed but show something new.
    template <typename Row, typename Changed>
    void apply(std::vector<Row>& rows, std::vector<Row>& next, const watch::RowDiff& diff, const QModelIndex& parent,
               Changed changed);

    std::function<QString(const FirehoseEvent&)> spokenText_;
    bool grouped_ = false;
    std::vector<FirehoseEventPtr> flat_;
    std::vector<ObjectGroup> groups_;
};

} // namespace dorvane::events::ui
