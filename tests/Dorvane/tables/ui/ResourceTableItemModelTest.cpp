#include "Dorvane/tables/ui/ResourceTableItemModel.h"

#include "tests/Dorvane/tables/TableTestSupport.h"
#include "tests/Sorinex/ui/SorinexUiTestSupport.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

namespace dorvane::tables::ui {
namespace {

using namespace tables::testing;
using Rows = ResourceTableItemModel::Rows;

TextRules rulesWithAge()
{
    TextRules rules = testRules();
    rules.age = [](kube::Timestamp from, std::chrono::system_clock::time_point to) {
        return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(to - from).count()) + "s";
    };
    return rules;
}

class ResourceTableItemModelTest : public ::testing::Test {
protected:
    ResourceTableItemModelTest() : model(rulesWithAge())
    {
        model.setColumns(columns, {columns[1], columns[2]}, "ns", std::nullopt, false);
        view.setModel(&model);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.resize(600, 200);
    }

    Row make(const std::string& name, const std::string& status = "Running")
    {
        return row(name, "ns", {name, status, "1h"}, at("2026-01-01T00:00:00Z"));
    }
    void show(std::vector<Row> rows)
    {
        auto next = std::make_shared<const std::vector<Row>>(std::move(rows));
        model.publish(next, projectionDiff(*shown, *next));
        shown = next;
    }
    std::string selectedName() const
    {
        QModelIndexList selected = view.selectionModel()->selectedRows();
        return selected.size() == 1 ? model.rowAt(selected.front().row())->name : "";
    }
    std::string currentName() const
    {
        QModelIndex current = view.selectionModel()->currentIndex();
        return current.isValid() ? model.rowAt(current.row())->name : "";
    }

    // Before the view: a widget needs the application, and this test may run alone.
    const bool applicationReady = (sorinex::testing::application(), true);
    std::vector<client::TableColumnDefinition> columns{column("Name", "string", 0, "name"), column("Status", "string"),
                                                       column("Age", "string")};
    // The model reads fonts as it is made: the application comes first.
    struct Application {
        Application() { sorinex::testing::application(); }
    } application;
    ResourceTableItemModel model;
    QTableView view;
    Rows shown = std::make_shared<const std::vector<Row>>();
};

TEST_F(ResourceTableItemModelTest, SelectionAndCurrentRowFollowTheirRowThroughInsertsRemovalsAndChanges)
{
    std::vector<Row> rows;
    for (int i = 0; i < 200; ++i)
        rows.push_back(make("pod-" + std::to_string(1000 + i)));
    show(rows);
    ASSERT_EQ(model.rowCount(), 200);
    const int selected = model.rowOf(rows[120]->id);
    view.selectionModel()->setCurrentIndex(model.index(selected, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view.scrollTo(model.index(selected, 0), QAbstractItemView::PositionAtCenter);

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    // A batch: two rows above the selection go, three new ones come before it, one changes.
    std::vector<Row> next = rows;
    next.erase(next.begin() + 10);
    next.erase(next.begin() + 40);
    next.insert(next.begin() + 5, make("pod-1005a"));
    next.insert(next.begin() + 6, make("pod-1005b"));
    next.insert(next.begin() + 100, make("pod-1100a"));
    next[150] = make(next[150]->name, "CrashLoopBackOff");
    show(next);

    EXPECT_EQ(model.rowCount(), 201);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(selectedName(), "pod-1120");
    EXPECT_EQ(currentName(), "pod-1120");
    for (int i = 0; i < model.rowCount(); ++i)
        ASSERT_EQ(model.rowAt(i), next[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(model.data(model.index(150, 1), Qt::DisplayRole).toString(), "CrashLoopBackOff");
}

TEST_F(ResourceTableItemModelTest, ANewOrderMovesTheSelectionWithItsRow)
{
    std::vector<Row> rows{make("a"), make("b"), make("c"), make("d")};
    show(rows);
    view.selectionModel()->setCurrentIndex(model.index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    show({rows[3], rows[2], rows[1], rows[0]});
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(selectedName(), "b");
    EXPECT_EQ(view.selectionModel()->currentIndex().row(), 2);
}

TEST_F(ResourceTableItemModelTest, TheAgeTickRepaintsOnlyTheAgeColumn)
{
    show({make("a"), make("b")});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setNow(std::chrono::system_clock::time_point(std::chrono::seconds(1'767'225'610))); // 2026-01-01T00:00:10Z
    ASSERT_EQ(changed.count(), 1);
    const QModelIndex first = changed[0][0].value<QModelIndex>();
    const QModelIndex last = changed[0][1].value<QModelIndex>();
    EXPECT_EQ(first.column(), 2);
    EXPECT_EQ(last.column(), 2);
    EXPECT_EQ(first.row(), 0);
    EXPECT_EQ(last.row(), 1);
    // The live age, not the server's "1h".
    EXPECT_EQ(model.data(model.index(0, 2), Qt::DisplayRole).toString(), "10s");
    EXPECT_EQ(model.data(model.index(0, 2), Qt::ToolTipRole).toString(), "1h");
    EXPECT_EQ(model.data(model.index(0, 0), TableRoles::rowLabel).toString(),
              "a, Status Running, Age 10s");
}

TEST_F(ResourceTableItemModelTest, AVeryScatteredBatchResetsTheModelOnceWithTheNewRows)
{
    std::vector<Row> rows;
    for (int i = 0; i < 400; ++i)
        rows.push_back(make("pod-" + std::to_string(1000 + i)));
    show(rows);
    std::vector<Row> next;
    for (std::size_t i = 0; i < rows.size(); i += 2)
        next.push_back(rows[i]); // every other row goes: 200 ranges
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    show(next);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 200);
    EXPECT_EQ(model.rowAt(199), next.back());

    // Scattered value changes only repaint their rows: no reset, the selection stays.
    view.selectRow(150);
    std::vector<Row> changed = next;
    for (std::size_t i = 0; i < changed.size(); i += 2)
        changed[i] = make(changed[i]->name, "Pending");
    QSignalSpy repaints(&model, &QAbstractItemModel::dataChanged);
    show(changed);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(repaints.count(), 100);
    EXPECT_EQ(selectedName(), next[150]->name);
}

} // namespace
} // namespace dorvane::tables::ui
