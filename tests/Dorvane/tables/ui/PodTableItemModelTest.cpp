/*
 * Tests the Qt item model of the pod table while a real view is attached to it. Pods are built
 * from JSON, turned into sorted browse rows and handed to setRows, which compares them with the
 * rows it already holds and announces the difference through the usual model signals. Signal spies
 * count those announcements, and the view's selection model shows whether the current pod was
 * followed. The contents are checked against a second model that is given the same rows from
 * scratch.
 */
#include "Dorvane/tables/ui/PodTableItemModel.h"

#include "Dorvane/tables/PodTableState.h"
#include "tests/Dorvane/tables/TableTestSupport.h"
#include "tests/Sorinex/ui/SorinexUiTestSupport.h"

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTableView>

#include <boost/json.hpp>

#include <gtest/gtest.h>

namespace dorvane::tables::ui {
namespace {

using namespace tables::testing;
namespace json = boost::json;

// The creation time is the same for every pod, so two pods with equal arguments differ in nothing
// the table could show.
std::shared_ptr<const kube::Pod> listedPod(const std::string& uid, const std::string& name, const std::string& phase = "Running")
{
    json::object meta{{"name", name}, {"uid", uid}, {"namespace", "ns"}, {"creationTimestamp", "2026-12-01T10:00:00Z"}};
    json::object object{{"apiVersion", "v1"}, {"kind", "Pod"}, {"metadata", meta}, {"status", json::object{{"phase", phase}}}};
    return std::make_shared<const kube::Pod>(kube::Pod::fromJSON(object));
}

// Sorts here and not in the model: the model gets its rows in final order, and a new order reaches
// it only as another list.
std::vector<PodBrowseRow> rowsOf(const std::vector<std::shared_ptr<const kube::Pod>>& pods, const std::string& sortColumn)
{
    PodBrowsePreferences preferences;
    preferences.sort.column = sortColumn;
    return PodBrowseRow::rows(pods, "ctx", preferences, false, {});
}

class PodTableItemModelTest : public ::testing::Test {
protected:
    PodTableItemModelTest() : model(testRules())
    {
        view.setModel(&model);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.resize(600, 200);
    }

    // What the table shows in its first two columns, row by row.
    std::vector<std::string> shown() const
    {
        std::vector<std::string> out;
        for (int row = 0; row < model.rowCount(); ++row)
            out.push_back(model.data(model.index(row, 0), Qt::DisplayRole).toString().toStdString() + " " +
                          model.data(model.index(row, 1), Qt::DisplayRole).toString().toStdString());
        return out;
    }
    std::string currentName() const
    {
        const QModelIndex current = view.selectionModel()->currentIndex();
        // With nothing current this gives an empty name, which no test pod has, so a lost
        // selection fails the comparison.
        return current.isValid() ? model.rows()[static_cast<std::size_t>(current.row())].identity.name : "";
    }
    void select(const std::string& uid)
    {
        // Finds the row through the uid, because row numbers depend on the sort in use.
        view.selectionModel()->setCurrentIndex(model.index(model.rowOf(uid), 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // Before the view: a widget needs the application.
    const bool applicationReady = (sorinex::testing::application(), true);
    const std::vector<PodBrowseRow::Column> columns = PodTableState::columns(false, false);
    PodTableItemModel model;
    QTableView view;
};

// Each publication is followed with the smallest change, or one reset where ids cannot be followed;
// either way the table shows exactly the new rows and the selected pod stays selected.
TEST_F(PodTableItemModelTest, NewRowsArriveAsTheSmallestChangeAndTheSelectionStays)
{
    struct Case {
        const char* what;
        std::string sort;
        std::vector<std::shared_ptr<const kube::Pod>> next;
        bool reset = false;
        bool layout = false;
        // Counts of signals, not of rows. The layout and reset cases leave them at zero because
        // they are not compared there.
        int inserted = 0, removed = 0, changed = 0;
    };
    const std::vector<std::shared_ptr<const kube::Pod>> initial = {listedPod("u-a", "a"), listedPod("u-c", "c"), listedPod("u-e", "e"),
                                                                    listedPod("u-g", "g", "Pending")};
    // In the first case b is inserted, e removed and c changed, one signal each. Pods a and g are
    // new objects with equal content and must not count as changed, so the comparison goes by
    // value. Under the status sort a leaves the Running pods, which is a move. Two rows with uid
    // u-a cannot be matched to old ones, hence the reset.
    const std::vector<Case> cases = {
        {"a pod added, one deleted, one changed", "Name",
         {listedPod("u-a", "a"), listedPod("u-b", "b"), listedPod("u-c", "c", "Failed"), listedPod("u-g", "g", "Pending")}, false, false, 1, 1, 1},
        {"nothing changed", "Name", initial, false, false, 0, 0, 0},
        {"a status change moves a pod under a status sort", "Status",
         {listedPod("u-a", "a", "Succeeded"), listedPod("u-c", "c"), listedPod("u-e", "e"), listedPod("u-g", "g", "Pending")}, false, true},
        {"two pods claiming one uid", "Name", {listedPod("u-a", "a"), listedPod("u-a", "b"), listedPod("u-c", "c")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the model so that a case does not start from the rows of the one before.
        model.setRows({}, {});
        model.setRows(rowsOf(initial, c.sort), columns);
        // Comes after the rows are in, since a model reset clears the current index.
        select("u-c");
        // The spies start after the setup, so its own resets are not counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

        std::vector<PodBrowseRow> next = rowsOf(c.next, c.sort);
        // Starts empty and so has no earlier rows to follow; what it shows is the plain result for
        // this list. It takes a copy, as the list is moved into the tested model afterwards.
        PodTableItemModel expected(testRules());
        expected.setRows(next, columns);
        model.setRows(std::move(next), columns);

        EXPECT_EQ(resets.count(), c.reset ? 1 : 0);
        EXPECT_EQ(layouts.count(), c.layout ? 1 : 0);
        // Signals for single rows are only compared when the new rows could be followed in place.
        if (!c.reset && !c.layout) {
            EXPECT_EQ(inserts.count(), c.inserted);
            EXPECT_EQ(removals.count(), c.removed);
            EXPECT_EQ(changes.count(), c.changed);
            EXPECT_EQ(currentName(), "c");
        }
        if (c.layout) {
            EXPECT_EQ(currentName(), "c");
        }
        // Comparing the text of every row catches signals that are right in number but leave stale
        // or misplaced rows behind.
        std::vector<std::string> wanted;
        for (int row = 0; row < expected.rowCount(); ++row)
            wanted.push_back(expected.data(expected.index(row, 0), Qt::DisplayRole).toString().toStdString() + " " +
                             expected.data(expected.index(row, 1), Qt::DisplayRole).toString().toStdString());
        EXPECT_EQ(shown(), wanted);
    }
}

TEST_F(PodTableItemModelTest, NewColumnsResetTheModel)
{
    model.setRows(rowsOf({listedPod("u-a", "a")}, "Name"), columns);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // The same pod in the same order, so the different column set alone has to cause the reset.
    model.setRows(rowsOf({listedPod("u-a", "a")}, "Name"), PodTableState::columns(true, false));
    EXPECT_EQ(resets.count(), 1);
    // The count has to follow the new set, which shows that the columns were replaced and not just
    // announced.
    EXPECT_EQ(model.columnCount(), static_cast<int>(PodTableState::columns(true, false).size()));
}

} // namespace
} // namespace dorvane::tables::ui
