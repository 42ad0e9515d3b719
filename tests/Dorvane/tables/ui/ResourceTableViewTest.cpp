#include "Dorvane/tables/ui/ResourceTableView.h"

#include "Dorvane/tables/ui/ResourceTableItemModel.h"
#include "Dorvane/tables/ui/SelectorFilterButton.h"
#include "Dorvane/tables/ui/TableRoles.h"
#include "tests/Dorvane/tables/ui/TableViewFixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cstdio>

namespace dorvane::tables::ui {
namespace {

using namespace testing;

class ResourceTableViewTest : public TableViewFixture {
protected:
    void open(const std::string& kindID, std::optional<std::string> ns, bool withBrowse = false)
    {
        choose(kindID, ns);
        if (withBrowse)
            browse = std::make_unique<PodBrowseState>("admin", *defaults);
        view = std::make_unique<ResourceTableView>(*session, *defaults, browse.get());
        view->resize(960, 420);
        view->show();
    }
    ResourceTableView* table() const { return static_cast<ResourceTableView*>(view.get()); }
    QStringList headers() const { return TableViewFixture::headers(table()->model()); }
    QStringList column(int c) const { return TableViewFixture::column(table()->model(), c); }
    template <typename T>
    T* find(const QString& name) const { return TableViewFixture::find<T>(view.get(), name); }
    components::ui::EmptyState* placeholder() const { return TableViewFixture::placeholder(view.get()); }
    QString selectedName() const
    {
        QModelIndexList rows = table()->tableView()->selectionModel()->selectedRows();
        return rows.size() == 1 ? table()->model()->data(rows.front(), Qt::DisplayRole).toString() : QString();
    }
    void screenshot(const QString& name) const { TableViewFixture::screenshot(view.get(), name); }
};

TEST_F(ResourceTableViewTest, AnyKindListsWithTheServerColumnsAndTheWideToggle)
{
    open("deployments.apps", "shop");
    ASSERT_TRUE(runUntil([&] { return table()->model()->rowCount() == 3; }));
    EXPECT_EQ(headers(), (QStringList{"Name", "Ready", "Up-to-date", "Available", "Age"}));
    EXPECT_EQ(column(0), (QStringList{"api", "web", "worker"}));
    screenshot("deployments");

    auto* wide = find<QToolButton>("Wide columns");
    ASSERT_TRUE(wide);
    EXPECT_TRUE(wide->isEnabled());
    wide->click();
    ASSERT_TRUE(runUntil([&] { return headers().contains("Images"); }));
    EXPECT_EQ(headers(), (QStringList{"Name", "Ready", "Up-to-date", "Available", "Age", "Containers", "Images", "Selector"}));
    EXPECT_EQ(table()->model()->data(table()->model()->index(0, 6), Qt::DisplayRole).toString(), "registry.example/api:1.4");
    screenshot("deployments-wide");
}

TEST_F(ResourceTableViewTest, TheTrashBeforeADeletedNameSaysDeletionRequested)
{
    open("deployments.apps", "shop");
    ASSERT_TRUE(runUntil([&] { return table()->model()->rowCount() == 3; }));
    ASSERT_TRUE(server.modify({{"apps", "deployments"}, "shop", "web"}, [](json::object& o) {
        o["metadata"].as_object()["deletionTimestamp"] = "2026-12-16T03:00:00Z";
        o["metadata"].as_object()["finalizers"] = json::array{"example.com/hold"};
    }));
    const int row = 1;
    ASSERT_EQ(column(0)[row], "web");
    ASSERT_TRUE(runUntil([&] { return table()->model()->data(table()->model()->index(row, 0), TableRoles::deletion).toBool(); }));
    QTableView* grid = table()->tableView();
    const QRect cell = grid->visualRect(table()->model()->index(row, 0));
    auto tooltipAt = [&](QPoint at) {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &help);
        return QToolTip::text();
    };
    EXPECT_EQ(tooltipAt({cell.left() + 12, cell.center().y()}), "Deletion requested");
    EXPECT_EQ(tooltipAt({cell.left() + 60, cell.center().y()}), "web") << "the name's own help text beside it";
    QToolTip::hideText();
    screenshot("deployment-deletion-requested");
}

TEST_F(ResourceTableViewTest, ARowThatChangesPulsesBehindItsNameAndTheFirstDisplayDoesNot)
{
    open("deployments.apps", "shop");
    ASSERT_TRUE(runUntil([&] { return table()->model()->rowCount() == 3; }));
    auto pulse = [&](int row, int column = 0) {
        return table()->model()->data(table()->model()->index(row, column), TableRoles::pulse).toReal();
    };
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(pulse(row), 0.0) << "rows shown for the first time do not pulse";
    ASSERT_EQ(column(0)[2], "worker");
    ASSERT_TRUE(server.modify({{"apps", "deployments"}, "shop", "worker"},
                              [](json::object& o) { o["spec"].as_object()["replicas"] = 4; }));
    ASSERT_TRUE(runUntil([&] { return pulse(2) > 0; }));
    EXPECT_EQ(pulse(0), 0.0);
    EXPECT_EQ(pulse(2, 1), 0.0) << "behind the Name cell only";
    screenshot("deployment-change-pulse");
    ASSERT_TRUE(runUntil([&] { return pulse(2) == 0.0; }, 2000)) << "the highlight fades out";
}

TEST_F(ResourceTableViewTest, AHeaderSortPersistsPerKindAndRestoresWhenItsColumnArrives)
{
    ASSERT_TRUE(server.modify({{"apps", "deployments"}, "shop", "api"}, [](json::object& o) {
        o["status"].as_object()["availableReplicas"] = 0;
    }));
    open("deployments.apps", "shop");
    ASSERT_TRUE(runUntil([&] { return table()->model()->rowCount() == 3; }));
    QHeaderView* header = table()->tableView()->horizontalHeader();
    const int available = static_cast<int>(headers().indexOf("Available"));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(available) + 10, 8));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(available) + 10, 8));
    ASSERT_TRUE(runUntil([&] { return column(0) == (QStringList{"web", "worker", "api"}); }));
    EXPECT_EQ(header->sortIndicatorSection(), available);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    const json::value* stored = defaults->value("dorvane.viewstate.admin.deployments.apps");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->at("sortColumn"), "Available");
    EXPECT_EQ(stored->at("sortReverse"), true);

    // A new table of the same kind waits for the columns, then sorts the same way.
    view.reset();
    open("deployments.apps", "shop");
    ASSERT_TRUE(runUntil([&] { return column(0) == (QStringList{"web", "worker", "api"}); }));
    screenshot("deployments-sorted");
}

TEST_F(ResourceTableViewTest, TheFilterAndJAndKMoveThroughTheRows)
{
    open("deployments.apps", "shop");
    ASSERT_TRUE(runUntil([&] { return table()->model()->rowCount() == 3; }));
    QTableView* grid = table()->tableView();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_J);
    EXPECT_EQ(selectedName(), "api");
    QTest::keyClick(grid, Qt::Key_J);
    QTest::keyClick(grid, Qt::Key_J);
    QTest::keyClick(grid, Qt::Key_J); // stays on the last row
    EXPECT_EQ(selectedName(), "worker");
    QTest::keyClick(grid, Qt::Key_K);
    EXPECT_EQ(selectedName(), "web");
    EXPECT_EQ(table()->selection(), table()->model()->rowAt(1)->id); // the window's binding follows

    QTest::keyClick(grid, Qt::Key_Slash);
    auto* filter = find<QLineEdit>("Filter");
    ASSERT_TRUE(filter);
    EXPECT_TRUE(filter->hasFocus());
    EXPECT_EQ(filter->placeholderText(), "Filter deployments");
    QTest::keyClicks(filter, "wr");
    ASSERT_TRUE(runUntil([&] { return column(0) == (QStringList{"worker"}); }));
    screenshot("deployments-filtered");
    QTest::keyClicks(filter, "zz");
    ASSERT_TRUE(runUntil([&] { return placeholder() != nullptr; }));
    EXPECT_EQ(placeholder()->content().title, QString::fromUtf8("No Results for \u201cwrzz\u201d"));
    screenshot("deployments-no-results");
}

TEST_F(ResourceTableViewTest, LettersLeaveTheSelectionWhereItIsAndHomeGoesToTheFirstRow)
{
    open("deployments.apps", "shop");
    ASSERT_TRUE(runUntil([&] { return table()->model()->rowCount() == 3; }));
    QTableView* grid = table()->tableView();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_W); // the toolkit's type-ahead would select "web"
    EXPECT_FALSE(table()->selection().has_value());
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(grid, Qt::Key_J);
    EXPECT_EQ(selectedName(), "worker");
    QTest::keyClicks(grid, "ap");
    QTest::keyClick(grid, Qt::Key_A, Qt::ShiftModifier);
    EXPECT_EQ(selectedName(), "worker");
    QTest::keyClick(grid, Qt::Key_Home);
    EXPECT_EQ(selectedName(), "api");
    screenshot("deployments-home");
}

TEST_F(ResourceTableViewTest, ToolbarSelectorsListOnlyMatchesAndAnEmptyResultOffersToClearThem)
{
    open("deployments.apps", "shop");
    ASSERT_TRUE(runUntil([&] { return table()->model()->rowCount() == 3; }));
    auto* selectors = find<tables::ui::SelectorFilterButton>("Selectors");
    ASSERT_TRUE(selectors);
    EXPECT_EQ(selectors->toolTip(), "Label / field selectors");
    QTest::mouseClick(selectors, Qt::LeftButton);
    ASSERT_TRUE(selectors->labelField());
    QTest::keyClicks(selectors->labelField(), "app=web");
    QTest::mouseClick(selectors->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return column(0) == QStringList{"web"}; }));
    EXPECT_EQ(session->labelSelector(), "app=web");
    EXPECT_EQ(selectors->toolTip(), "Active: -l app=web");
    EXPECT_EQ(selectors->color(), components::SystemColor::accent);
    screenshot("deployments-selector-active");

    // The menu's command opens the same editor, loaded with what the session has.
    table()->showSelectorEditor();
    ASSERT_TRUE(selectors->isEditorShown());
    EXPECT_EQ(selectors->labelField()->text(), "app=web");
    selectors->labelField()->setText("app=nothing");
    QTest::keyClick(selectors->labelField(), Qt::Key_Return);
    EXPECT_FALSE(selectors->isEditorShown());
    ASSERT_TRUE(runUntil([&] { return placeholder() && placeholder()->content().title == "No deployments in shop"; }));
    EXPECT_EQ(placeholder()->content().description, "The active label/field selectors may be filtering everything out.");
    screenshot("deployments-selector-empty");
    ASSERT_TRUE(placeholder()->primaryButton());
    EXPECT_EQ(placeholder()->primaryButton()->text(), "Clear selectors");
    placeholder()->primaryButton()->click();
    ASSERT_TRUE(runUntil([&] { return !placeholder() && table()->model()->rowCount() == 3; }));
    EXPECT_FALSE(session->labelSelector());
    EXPECT_EQ(selectors->toolTip(), "Label / field selectors");
    EXPECT_EQ(selectors->color(), components::SystemColor::primary);
}

TEST_F(ResourceTableViewTest, ASelectorTheServerRefusesShowsItsMessageAndIsNotAskedAgain)
{
    open("deployments.apps", "shop");
    ASSERT_TRUE(runUntil([&] { return table()->model()->rowCount() == 3; }));
    auto* selectors = find<tables::ui::SelectorFilterButton>("Selectors");
    ASSERT_TRUE(selectors);
    QTest::mouseClick(selectors, Qt::LeftButton);
    ASSERT_TRUE(selectors->fieldField());
    QTest::keyClicks(selectors->fieldField(), "spec.paused=true");
    QTest::mouseClick(selectors->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return placeholder() && placeholder()->content().title == "Watch failed"; }));
    const QString message = placeholder()->content().description;
    EXPECT_TRUE(message.startsWith("HTTP 400: ")) << message.toStdString();
    EXPECT_TRUE(message.contains("spec.paused")) << message.toStdString();
    screenshot("deployments-selector-refused");

    // Well past the first pauses of a retry: the refused selector was asked once.
    auto refusedLists = [&] {
        int count = 0;
        for (const auto& request : server.requests())
            if (request.query.count("fieldSelector") && request.query.at("fieldSelector") == "spec.paused=true")
                ++count;
        return count;
    };
    sorinex::testing::runFor(2500);
    EXPECT_EQ(refusedLists(), 1);
    EXPECT_EQ(placeholder()->content().description, message);

    ASSERT_TRUE(placeholder()->primaryButton());
    EXPECT_EQ(placeholder()->primaryButton()->text(), "Clear selectors");
    placeholder()->primaryButton()->click();
    ASSERT_TRUE(runUntil([&] { return !placeholder() && table()->model()->rowCount() == 3; }));
}

TEST_F(ResourceTableViewTest, ARefusedListShowsWatchFailedAndRetryRecovers)
{
    kubetest::Fault refused = kubetest::Fault::withStatus(
        403, R"({"kind":"Status","apiVersion":"v1","status":"Failure","message":"deployments.apps is forbidden: User \"kubetest-admin\" cannot list resource \"deployments\"","reason":"Forbidden","code":403})");
    refused.scope = kubetest::FaultScope::list;
    server.setFault("/apis/apps/v1/namespaces/shop/deployments", refused);
    open("deployments.apps", "shop");
    ASSERT_TRUE(runUntil([&] { return placeholder() && placeholder()->content().title == "Watch failed"; }));
    EXPECT_EQ(placeholder()->content().description,
              "HTTP 403: deployments.apps is forbidden: User \"kubetest-admin\" cannot list resource \"deployments\"");
    EXPECT_TRUE(placeholder()->content().mono);
    screenshot("deployments-watch-failed");

    server.clearFaults();
    ASSERT_TRUE(placeholder()->primaryButton());
    EXPECT_EQ(placeholder()->primaryButton()->text(), "Retry");
    placeholder()->primaryButton()->click();
    ASSERT_TRUE(runUntil([&] { return !placeholder() && table()->model()->rowCount() == 3; }));
}

TEST_F(ResourceTableViewTest, PodsAcrossNamespacesShowStatusAndFollowTheServerChurn)
{
    server.seed(pod("shop", "web-7d9", "Running", true, 0));
    server.seed(pod("shop", "api-5c4", "Running", false, 12, "CrashLoopBackOff"));
    server.seed(pod("payments", "ledger-0", "Pending", false, 0));
    open("pods", std::nullopt, true);
    ASSERT_TRUE(runUntil([&] { return table()->model()->rowCount() == 3; }));
    ASSERT_TRUE(table()->state().podMode());
    EXPECT_EQ(headers().front(), "Name");
    EXPECT_EQ(headers()[1], "Namespace");
    EXPECT_TRUE(headers().contains("Status"));
    screenshot("pods-all-namespaces");

    // Sorting by Restarts is by count, and the choice lands in the window's pod browse state.
    QHeaderView* header = table()->tableView()->horizontalHeader();
    const int restarts = static_cast<int>(headers().indexOf("Restarts"));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(restarts) + 10, 8));
    ASSERT_TRUE(runUntil([&] { return column(0).size() == 3 && column(0).back() == "api-5c4"; }));
    EXPECT_EQ(browse->preferences().sort.column, "Restarts");
    EXPECT_EQ(browse->preferences().sort.compatibility, PodBrowseSort::Compatibility::shared);

    server.seed(pod("team-a", "batch-1", "Running", true, 0));
    ASSERT_TRUE(runUntil([&] { return column(0).contains("batch-1"); }));
    ASSERT_TRUE(server.remove({{"", "pods"}, "payments", "ledger-0"}));
    ASSERT_TRUE(runUntil([&] { return !column(0).contains("ledger-0"); }));
    ASSERT_TRUE(server.modify({{"", "pods"}, "shop", "web-7d9"}, [](json::object& o) {
        o["status"].as_object()["containerStatuses"].as_array()[0].as_object()["state"] =
            json::object{{"waiting", json::object{{"reason", "ImagePullBackOff"}}}};
        o["status"].as_object()["containerStatuses"].as_array()[0].as_object()["ready"] = false;
    }));
    const int status = static_cast<int>(headers().indexOf("Status"));
    ASSERT_TRUE(runUntil([&] {
        for (int r = 0; r < table()->model()->rowCount(); ++r)
            if (table()->model()->rowAt(r)->name == "web-7d9")
                return table()->model()->data(table()->model()->index(r, status), Qt::DisplayRole).toString() == "ImagePullBackOff";
        return false;
    }));
    screenshot("pods-after-churn");
}

TEST_F(ResourceTableViewTest, LiveChangesKeepTheSelectedRowAndTheScrollPosition)
{
    for (int i = 0; i < 60; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "svc-%02d", i);
        server.seed(deployment("shop", name, 1));
    }
    open("deployments.apps", "shop");
    ASSERT_TRUE(runUntil([&] { return table()->model()->rowCount() == 63; }));
    QTableView* grid = table()->tableView();
    const int target = table()->model()->rowOf(table()->model()->rowAt(40)->id);
    const std::string selectedID = table()->model()->rowAt(target)->id;
    grid->selectRow(target);
    grid->scrollTo(table()->model()->index(target, 0), QAbstractItemView::PositionAtCenter);
    const int scroll = grid->verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    ASSERT_EQ(table()->selection(), selectedID);

    // Rows come above and go below the selection, and the selected one changes.
    server.seed(deployment("shop", "aaa-new", 1));
    ASSERT_TRUE(server.remove({{"apps", "deployments"}, "shop", "worker"}));
    ASSERT_TRUE(server.modify({{"apps", "deployments"}, "shop", table()->model()->rowAt(target)->name},
                              [](json::object& o) { o["status"].as_object()["availableReplicas"] = 0; }));
    ASSERT_TRUE(runUntil([&] {
        return column(0).contains("aaa-new") && !column(0).contains("worker") &&
               table()->model()->data(table()->model()->index(table()->model()->rowOf(selectedID), 3), Qt::DisplayRole) == "0";
    }));
    EXPECT_EQ(table()->selection(), selectedID);
    QModelIndexList selected = grid->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(table()->model()->rowAt(selected.front().row())->id, selectedID);
    EXPECT_EQ(grid->verticalScrollBar()->value(), scroll);
    screenshot("deployments-live-selection");
}

TEST_F(ResourceTableViewTest, ASelectedRowThatGoesPassesTheSelectionToNoOtherRow)
{
    open("deployments.apps", "shop");
    ASSERT_TRUE(runUntil([&] { return table()->model()->rowCount() == 3; }));
    QTableView* grid = table()->tableView();
    const int web = static_cast<int>(column(0).indexOf("web"));
    ASSERT_EQ(web, 1) << "a row between two others";
    const std::string webID = table()->model()->rowAt(web)->id;
    grid->selectRow(web);
    ASSERT_EQ(table()->selection(), webID);
    QStringList announced;
    QObject::connect(table(), &ResourceTableView::selectionChanged, table(),
                     [&] { announced << QString::fromStdString(table()->selection().value_or("(cleared)")); });

    ASSERT_TRUE(server.remove({{"apps", "deployments"}, "shop", "web"}));
    ASSERT_TRUE(runUntil([&] { return column(0) == (QStringList{"api", "worker"}); }));
    EXPECT_TRUE(announced.isEmpty()) << announced.join(", ").toStdString();
    EXPECT_EQ(table()->selection(), webID);
    EXPECT_TRUE(grid->selectionModel()->selectedRows().isEmpty()) << selectedName().toStdString();
}

TEST_F(ResourceTableViewTest, MetricColumnsPollWhileOnAndVanishWhenOff)
{
    server.seed(pod("shop", "web-7d9", "Running", true, 0));
    server.seed(pod("payments", "ledger-0", "Running", true, 0));
    server.setPodUsage("shop", "web-7d9", {{"main", "250m", "131072Ki"}});
    server.setPodUsage("payments", "ledger-0", {{"main", "9559630n", "22244Ki"}});
    open("pods", std::nullopt, true);
    ASSERT_TRUE(runUntil([&] { return table()->model()->rowCount() == 2; }));
    ASSERT_TRUE(runUntil([&] { return session->metrics().available() == true; }));
    auto* metrics = find<QToolButton>("Metrics columns");
    ASSERT_TRUE(metrics);
    EXPECT_FALSE(headers().contains("CPU"));
    metrics->click();
    ASSERT_TRUE(runUntil([&] { return headers().contains("CPU") && headers().contains("Memory"); }));
    const int cpu = static_cast<int>(headers().indexOf("CPU"));
    const int memory = static_cast<int>(headers().indexOf("Memory"));
    ASSERT_TRUE(runUntil([&] { return column(cpu).count(QString()) == 0; }, 20000)) << column(cpu).join(",").toStdString();
    const int web = table()->model()->rowOf(table()->model()->rowAt(0)->name == "web-7d9" ? table()->model()->rowAt(0)->id
                                                                                         : table()->model()->rowAt(1)->id);
    EXPECT_EQ(column(cpu)[web], "250m");
    EXPECT_EQ(column(memory)[web], "128Mi");
    EXPECT_TRUE(browse->metrics());
    screenshot("pods-metrics");

    metrics->click();
    ASSERT_TRUE(runUntil([&] { return !headers().contains("CPU") && !headers().contains("Memory"); }));
    EXPECT_FALSE(browse->metrics());
}

} // namespace
} // namespace dorvane::tables::ui
