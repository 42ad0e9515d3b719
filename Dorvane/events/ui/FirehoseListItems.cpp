#include "Dorvane/events/ui/FirehoseListItems.h"

#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/tables/ProjectionDiff.h"
#include "Platform/async/BackgroundRelease.h"

#include <string_view>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace dorvane::events::ui {

using components::ui::qs;

// A child row's internal id is its group's position plus one; a top-level row's is 0.
FirehoseListItems::FirehoseListItems(std::function<QString(const FirehoseEvent&)> spokenText, QObject* parent)
    : QAbstractItemModel(parent), spokenText_(std::move(spokenText))
{
}

namespace {

std::string_view eventID(const FirehoseEventPtr& event) { return event->id(); }
std::string_view groupID(const ObjectGroup& group) { return group.id; }
bool eventDiffers(const FirehoseEventPtr& old, const FirehoseEventPtr& now) { return old != now; }
bool groupDiffers(const ObjectGroup& old, const ObjectGroup& now) { return old.events != now.events; }

// Past this many ranges a flat publication is one change of layout: a storm's publication inserts
// and removes rows all over the list, and each range costs the list a pass of its own.
constexpr std::size_t rangesApplied = 16;

// The stream's row order: the newest first, ties by key.
bool comesFirst(const FirehoseEvent& a, const FirehoseEvent& b)
{
    if (a.effectiveTime() != b.effectiveTime())
        return a.effectiveTime() > b.effectiveTime();
    return a.id() < b.id();
}

// Ascending positions gathered as ranges, counting the ranges as they start.
struct Positions {
    std::vector<std::size_t> all;
    std::size_t ranges = 0;
    void add(std::size_t position)
    {
        if (all.empty() || all.back() + 1 != position)
            ++ranges;
        all.push_back(position);
    }
};

// The rows removed, inserted and changed from `before` to `after`, both in row order, by one walk
// through both; none when a row moved (its event's time changed) or past `rangesApplied` ranges,
// where the walk stops: a storm's publication costs it a few rows, not the whole list.
std::optional<watch::RowDiff> smallChange(const std::vector<FirehoseEventPtr>& before,
                                          const std::vector<FirehoseEventPtr>& after)
{
    Positions removed, inserted, changed;
    std::size_t i = 0, j = 0;
    while (i < before.size() || j < after.size()) {
        if (i < before.size() && j < after.size() && (before[i] == after[j] || before[i]->id() == after[j]->id())) {
            if (before[i] != after[j])
                changed.add(j);
            ++i;
            ++j;
        } else if (j == after.size() || (i < before.size() && comesFirst(*before[i], *after[j]))) {
            removed.add(i++);
        } else {
            inserted.add(j++);
        }
        if (removed.ranges + inserted.ranges + changed.ranges > rangesApplied)
            return std::nullopt;
    }
    if (!removed.all.empty() && !inserted.all.empty()) {
        std::unordered_set<std::string_view> gone;
        for (const auto position : removed.all)
            gone.insert(before[position]->id());
        for (const auto position : inserted.all)
            if (gone.contains(after[position]->id()))
                return std::nullopt; // moved
    }
    return watch::RowDiff{watch::RowDiff::rangesOf(removed.all), watch::RowDiff::rangesOf(inserted.all),
                          watch::RowDiff::rangesOf(changed.all), {}};
}

} // namespace

// A publication keeps the rows the list holds on to where their events are, so that the scroll
// position, the selection and the row under the pointer stay while events stream in.
void FirehoseListItems::setRows(std::vector<FirehoseEventPtr> visible, bool grouped)
{
    if (grouped != grouped_) {
        beginResetModel();
        grouped_ = grouped;
        groups_.clear();
        flat_.clear();
        if (grouped)
            groups_ = objectGroups(visible);
        else
            flat_ = std::move(visible);
        endResetModel();
        return;
    }
    if (!grouped) {
        if (const auto diff = smallChange(flat_, visible)) {
            // The smallest change: the list repaints the rows that changed, and none when none did.
            apply(flat_, visible, *diff, {}, [&](std::size_t first, std::size_t count) {
                for (std::size_t i = first; i < first + count; ++i)
                    flat_[i] = visible[i];
                Q_EMIT dataChanged(index(int(first), 0), index(int(first + count) - 1, 0));
            });
            return;
        }
        moveHeldRows(std::move(visible));
        return;
    }
    auto groups = objectGroups(visible);
    const auto diff = tables::movingDiff(groups_, groups, groupID, groupDiffers);
    apply(groups_, groups, diff, {}, [&](std::size_t first, std::size_t count) {
        for (std::size_t g = first; g < first + count; ++g) {
            const QModelIndex parent = index(int(g), 0);
            auto events = std::move(groups[g].events);
            const auto childDiff = tables::movingDiff(groups_[g].events, events, eventID, eventDiffers);
            groups[g].events = groups_[g].events; // the children change below, step by step
            groups_[g] = std::move(groups[g]);
            apply(groups_[g].events, events, childDiff, parent, [&](std::size_t from, std::size_t n) {
                for (std::size_t i = from; i < from + n; ++i)
                    groups_[g].events[i] = events[i];
                Q_EMIT dataChanged(index(int(from), 0, parent), index(int(from + n) - 1, 0, parent));
            });
            Q_EMIT dataChanged(parent, parent);
        }
    });
}

// One change of layout, not a removal and an insertion per row that moved: under a storm a
// publication moves hundreds, and each range costs the list a pass of its own. Only rows move:
// told so, the list's header keeps its sections, which it would otherwise measure again and
// repaint the whole list a second time for.
void FirehoseListItems::moveHeldRows(std::vector<FirehoseEventPtr> visible)
{
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList held = persistentIndexList();
    std::unordered_map<std::string_view, int> places; // the held rows' events, to their new rows
    for (const auto& index : held)
        if (const auto event = eventAt(index))
            places.emplace(event->id(), -1);
    std::size_t placed = 0;
    for (std::size_t i = 0; i < visible.size() && placed < places.size(); ++i)
        if (const auto place = places.find(visible[i]->id()); place != places.end() && place->second < 0) {
            place->second = int(i);
            ++placed;
        }
    QModelIndexList moved;
    moved.reserve(held.size());
    for (const auto& index : held) {
        const auto event = eventAt(index);
        const auto place = event ? places.find(event->id()) : places.end();
        moved.push_back(place != places.end() && place->second >= 0 ? createIndex(place->second, 0, quintptr(0))
                                                                    : QModelIndex());
    }
    // The events that left hold their last references here: they are freed off this thread.
    async::releaseInBackground(std::exchange(flat_, std::move(visible)));
    changePersistentIndexList(held, moved);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

template <typename Row, typename Changed>
void FirehoseListItems::apply(std::vector<Row>& rows, std::vector<Row>& next, const watch::RowDiff& diff,
                              const QModelIndex& parent, Changed changed)
{
    // Removals from the last range down and insertions from the first up, each against the rows of
    // the step before, as the diff is made to be applied.
    for (auto range = diff.removed.rbegin(); range != diff.removed.rend(); ++range) {
        const auto first = rows.begin() + std::ptrdiff_t(range->first);
        beginRemoveRows(parent, int(range->first), int(range->last()));
        rows.erase(first, first + std::ptrdiff_t(range->count));
        endRemoveRows();
    }
    for (const auto& range : diff.inserted) {
        beginInsertRows(parent, int(range.first), int(range.last()));
        rows.insert(rows.begin() + std::ptrdiff_t(range.first), next.begin() + std::ptrdiff_t(range.first),
                    next.begin() + std::ptrdiff_t(range.first + range.count));
        endInsertRows();
    }
    for (const auto& range : diff.changed)
        changed(range.first, range.count);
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
