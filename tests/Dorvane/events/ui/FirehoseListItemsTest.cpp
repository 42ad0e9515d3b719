// The event stream's list model: a publication reaches the list as the smallest change, so that the
// list repaints only the rows that changed; moves and storms become one change of layout that keeps
// the held rows on their events, and the list shown over it paints once for each publication.
#include "Dorvane/events/ui/FirehoseListItems.h"
#include "tests/Dorvane/events/FirehoseEventFixtures.h"
#include "tests/Dorvane/components/ui/ComponentTestSupport.h"
#include "tests/Platform/ui/TestApplication.h"
#include "Platform/kube/Iso8601.h"

#include <QApplication>
#include <QPersistentModelIndex>
#include <QTreeView>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace dorvane::events::ui {
namespace {

using events::testing::podEvent;

struct Changes {
    int inserted = 0, removed = 0, changed = 0, layouts = 0, resets = 0;
    bool operator==(const Changes&) const = default;
};

void watch(FirehoseListItems& items, Changes& seen)
{
    QObject::connect(&items, &QAbstractItemModel::rowsInserted, [&](auto&, int first, int last) { seen.inserted += last - first + 1; });
    QObject::connect(&items, &QAbstractItemModel::rowsRemoved, [&](auto&, int first, int last) { seen.removed += last - first + 1; });
    QObject::connect(&items, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& first, const QModelIndex& last) { seen.changed += last.row() - first.row() + 1; });
    QObject::connect(&items, &QAbstractItemModel::layoutChanged, [&] { ++seen.layouts; });
    QObject::connect(&items, &QAbstractItemModel::modelReset, [&] { ++seen.resets; });
}

// An event of pod web-`pod` last seen `second` seconds after ten o'clock.
FirehoseEventPtr eventAt(const std::string& uid, int pod, int second, const std::string& type = "Normal")
{
    const auto time = kube::formatIso8601(*kube::parseIso8601("2026-12-16T10:00:00Z") + std::chrono::seconds(second));
    return podEvent(uid, "web-" + std::to_string(pod), "shop", "Pulled", type, time);
}

// `count` events in row order, the newest `newest` seconds after ten o'clock, a second apart.
std::vector<FirehoseEventPtr> numbered(int count, const std::string& prefix, int newest)
{
    std::vector<FirehoseEventPtr> events;
    for (int i = 0; i < count; ++i)
        events.push_back(eventAt(prefix + std::to_string(i), i, newest - i));
    return events;
}

// The publications the tests make of the rows `before`, and what each must change.
struct Publication {
    const char* name;
    std::vector<FirehoseEventPtr> after;
    Changes expected;
};

std::vector<Publication> publicationsOf(const std::vector<FirehoseEventPtr>& before)
{
    const auto fresh = numbered(3, "n", 3);
    const auto recounted = eventAt("e7", 7, -7, "Warning");
    std::vector<Publication> cases;
    cases.push_back({"equal rows change nothing", before, {}});
    {
        auto after = fresh;
        after.insert(after.end(), before.begin(), before.end() - 3);
        cases.push_back({"new events on top and the oldest gone", after, {3, 3, 0, 0, 0}});
    }
    {
        auto after = before;
        after[7] = recounted;
        cases.push_back({"an event changed in its place", after, {0, 0, 1, 0, 0}});
    }
    {
        // An event seen again rises to the top.
        auto after = before;
        after.erase(after.begin() + 30);
        after.insert(after.begin(), eventAt("e30", 30, 5));
        cases.push_back({"a row that moved", after, {0, 0, 0, 1, 0}});
    }
    {
        // A storm's publication: new events between the old ones all over the list.
        std::vector<FirehoseEventPtr> after;
        const auto storm = numbered(40, "s", 0); // each beside the old event of its second
        for (std::size_t i = 0; i < before.size(); ++i) {
            after.push_back(before[i]);
            after.push_back(storm[i]);
        }
        cases.push_back({"new events all over the list", after, {0, 0, 0, 1, 0}});
    }
    return cases;
}

TEST(FirehoseListItems, APublicationIsTheSmallestChangeOfTheFlatList)
{
    test::processApplication();
    const auto before = numbered(40, "e", 0);
    for (const auto& c : publicationsOf(before)) {
        SCOPED_TRACE(c.name);
        FirehoseListItems items([](const FirehoseEvent&) { return QString(); });
        items.setRows(before, false);
        const QPersistentModelIndex held(items.index(20, 0));
        const auto heldID = before[20]->id();
        Changes seen;
        watch(items, seen);
        items.setRows(c.after, false);
        EXPECT_EQ(seen, c.expected) << "inserted " << seen.inserted << ", removed " << seen.removed << ", changed "
                                    << seen.changed << ", layouts " << seen.layouts << ", resets " << seen.resets;
        ASSERT_EQ(items.rowCount(), int(c.after.size()));
        for (int row = 0; row < items.rowCount(); ++row)
            ASSERT_EQ(items.eventAt(items.index(row, 0)), c.after[std::size_t(row)]) << "row " << row;
        ASSERT_TRUE(held.isValid());
        EXPECT_EQ(items.eventAt(held)->id(), heldID) << "the held row left its event";
    }
}

// Counts the paints of the widget it watches.
class PaintCount : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

TEST(FirehoseListItems, TheListPaintsOnceForAPublicationThatChangesItsRows)
{
    test::uiApplication();
    const auto before = numbered(40, "e", 0);
    const auto settle = [] {
        // Paints are posted, and a change of the list's columns waits for a zero timer.
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
    };
    for (const auto& c : publicationsOf(before)) {
        SCOPED_TRACE(c.name);
        FirehoseListItems items([](const FirehoseEvent&) { return QString(); });
        items.setRows(before, false);
        QTreeView list;
        list.setHeaderHidden(true);
        list.setRootIsDecorated(false);
        list.setUniformRowHeights(true);
        list.setModel(&items);
        list.resize(400, 300);
        list.show();
        settle();
        PaintCount count;
        list.viewport()->installEventFilter(&count);
        items.setRows(c.after, false);
        settle();
        EXPECT_EQ(count.paints, c.expected == Changes{} ? 0 : 1);
    }
}

} // namespace
} // namespace dorvane::events::ui
