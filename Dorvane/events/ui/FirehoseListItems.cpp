#include "Dorvane/events/ui/FirehoseListItems.h"

#include "Dorvane/components/ui/Utf8Text.h"

namespace dorvane::events::ui {

using components::ui::qs;

// A child row's internal id is its group's position plus one; a top-level row's is 0.
FirehoseListItems::FirehoseListItems(std::function<QString(const FirehoseEvent&)> spokenText, QObject* parent)
    : QAbstractItemModel(parent), spokenText_(std::move(spokenText))
{
}

void FirehoseListItems::setRows(std::vector<FirehoseEventPtr> visible, bool grouped)
{
    beginResetModel();
    grouped_ = grouped;
    groups_.clear();
    flat_.clear();
    if (grouped)
        groups_ = objectGroups(visible);
    else
        flat_ = std::move(visible);
    endResetModel();
}

QModelIndex FirehoseListItems::indexOf(const std::string& id) const
{
    if (!grouped_) {
        for (std::size_t i = 0; i < flat_.size(); ++i)
            if (flat_[i]->id() == id)
                return createIndex(int(i), 0, quintptr(0));
        return {};
    }
    for (std::size_t g = 0; g < groups_.size(); ++g)
        for (std::size_t i = 0; i < groups_[g].events.size(); ++i)
            if (groups_[g].events[i]->id() == id)
                return createIndex(int(i), 0, quintptr(g + 1));
    return {};
}

FirehoseEventPtr FirehoseListItems::eventAt(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    if (!grouped_)
        return std::size_t(index.row()) < flat_.size() ? flat_[index.row()] : nullptr;
    if (index.internalId() == 0)
        return nullptr;
    const auto& group = groups_[index.internalId() - 1];
    return std::size_t(index.row()) < group.events.size() ? group.events[index.row()] : nullptr;
}

const ObjectGroup* FirehoseListItems::groupAt(const QModelIndex& index) const
{
    if (!grouped_ || !index.isValid() || index.internalId() != 0 || std::size_t(index.row()) >= groups_.size())
        return nullptr;
    return &groups_[index.row()];
}

QModelIndex FirehoseListItems::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0 || row >= rowCount(parent))
        return {};
    return createIndex(row, column, parent.isValid() ? quintptr(parent.row() + 1) : quintptr(0));
}

QModelIndex FirehoseListItems::parent(const QModelIndex& child) const
{
    if (!grouped_ || !child.isValid() || child.internalId() == 0)
        return {};
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int FirehoseListItems::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(grouped_ ? groups_.size() : flat_.size());
    if (!grouped_ || parent.internalId() != 0)
        return 0;
    return int(groups_[parent.row()].events.size());
}

int FirehoseListItems::columnCount(const QModelIndex&) const { return 1; }

QVariant FirehoseListItems::data(const QModelIndex& index, int role) const
{
    if (const auto* group = groupAt(index)) {
        if (role == Qt::DisplayRole)
            return qs(group->title());
        if (role == Qt::AccessibleTextRole)
            return qs(group->accessibilityLabel());
        return {};
    }
    const auto event = eventAt(index);
    if (!event)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return qs(event->reason.value_or("\u2014"));
    case Qt::AccessibleTextRole:
        return spokenText_(*event);
    case idRole:
        return qs(event->id());
    default:
        return {};
    }
}

Qt::ItemFlags FirehoseListItems::flags(const QModelIndex& index) const
{
    if (groupAt(index))
        return Qt::ItemIsEnabled;
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace dorvane::events::ui
