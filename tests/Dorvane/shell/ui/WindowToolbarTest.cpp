// The cluster window's toolbar (inspector toggle, View menu, safety level, port forwards) and the
// View menu's table commands: the shown table's filter, which a focused log viewer takes over as
// "Find", its selector editor and its wide and metrics column switches.
#include "Dorvane/details/ui/GenericDetailView.h"
#include "Dorvane/details/ui/PodDetailView.h"
#include "Dorvane/logs/LogSurfaceModel.h"
#include "Dorvane/logs/ui/LogFindBar.h"
#include "Dorvane/logs/ui/LogLineItemModel.h"
#include "Dorvane/logs/ui/LogSurface.h"
#include "Dorvane/logs/ui/LogView.h"
#include "Dorvane/shell/ui/ClusterWindow.h"
#include "Dorvane/shell/ui/InspectorView.h"
#include "Dorvane/shell/ui/SidebarView.h"
#include "Dorvane/shell/ui/TableCentreView.h"
#include "Dorvane/stores/ui/PortForwardPanelView.h"
#include "Dorvane/stores/ui/PortForwardToolbarButton.h"
#include "Dorvane/tables/ui/SelectorFilterButton.h"
#include "Dorvane/tables/ui/TableViewFrame.h"
#include "tests/Dorvane/shell/ui/ShellUiTestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

using namespace dorvane::shell;
using namespace dorvane::shell::testing;

// Collects the texts in the menu's own order. Separators are dropped here but still sit in
// actions(), so a position in this list matches a position in actions() only while the menu has no
// separator before it.
QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (auto* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

// The View menu as it opens now.
QMenu* openedViewMenu(dorvane::shell::ui::ClusterWindow& window)
{
    auto* button = findByName<QToolButton>(&window, "View");
    if (!button)
        return nullptr;
    // Emitting aboutToShow runs the slots connected to it, as a real opening would, without
    // putting a popup on the screen. The entries are therefore as fresh as this call: after a
    // change of connection or mode a test has to call the helper again instead of keeping an
    // earlier result.
    Q_EMIT button->menu()->aboutToShow();
    return button->menu();
}

// Hidden columns are skipped, so a name missing from the result means the column is not shown,
// even if the model still has it. The wide and metrics checks rely on this.
QStringList headers(QTableView* table)
{
    QStringList names;
    for (int column = 0; column < table->model()->columnCount(); ++column)
        if (!table->isColumnHidden(column))
            names << table->model()->headerData(column, Qt::Horizontal).toString();
    return names;
}

class WindowToolbarTest : public ShellBench {};

TEST_F(WindowToolbarTest, HoldsTheInspectorToggleTheViewMenuTheSafetyLevelAndThePortForwardsInOrder)
{
    auto& application = makeApp();
    // Installed before the window opens, because the menu is later expected to offer this mode as
    // "Live Events" and to switch to it.
    application.services().modes().install(WindowMode::firehose);
    auto* window = openDefault(application);
    ASSERT_NE(window, nullptr);
    // A QToolBar moves items that do not fit behind an extension button, so the width matters to
    // the visibility check on the forwards button further down.
    window->resize(1280, 800);
    window->show();

    auto* toolbar = window->findChild<QToolBar*>("windowToolbar");
    ASSERT_NE(toolbar, nullptr);
    QStringList order;
    for (auto* action : toolbar->actions()) {
        // An item counts under its widget's accessible name, or failing that under its action's
        // text. Spacers and separators that have neither add nothing, so the expected size of 4
        // covers named items alone.
        if (auto* widget = toolbar->widgetForAction(action); widget && !widget->accessibleName().isEmpty())
            order << widget->accessibleName();
        else if (!action->text().isEmpty())
            order << action->text();
    }
    ASSERT_EQ(order.size(), 4) << order.join(", ").toStdString();
    EXPECT_EQ(order[0], "Show inspector");
    EXPECT_EQ(order[1], "View");
    EXPECT_EQ(order[3], "Forwards");

    // Before the connection only the resources are offered.
    EXPECT_EQ(menuTexts(openedViewMenu(*window)), QStringList{"Resources"});
    ASSERT_TRUE(runUntil([&] { return connected(*window); }));
    // The menu is opened a second time because its entries depend on the connection: the same
    // window that offered one entry a moment ago now offers two.
    auto* menu = openedViewMenu(*window);
    EXPECT_EQ(menuTexts(menu), (QStringList{"Resources", "Live Events"}));
    EXPECT_FALSE(menu->actions().back()->icon().isNull());

    // The check above pins "Live Events" as the last entry and "Resources" as the first, which is
    // what lets back() and front() pick them here and below.
    menu->actions().back()->trigger();
    EXPECT_EQ(window->selection().activeMode(), WindowMode::firehose);
    EXPECT_EQ(window->subtitle(), QString::fromUtf8("Cluster-wide \u00B7 Live Events"));
    openedViewMenu(*window)->actions().front()->trigger();
    // Resources is not a mode of its own: choosing it leaves activeMode() empty.
    EXPECT_FALSE(window->selection().activeMode().has_value());

    auto* forwards = window->findChild<dorvane::ui::PortForwardToolbarButton*>();
    ASSERT_NE(forwards, nullptr);
    EXPECT_TRUE(forwards->isVisibleTo(window));
    QTest::mouseClick(forwards, Qt::LeftButton);
    // The panel may not exist yet just after the click, so the null check has to come before the
    // question whether it is visible.
    ASSERT_TRUE(runUntil([&] { return forwards->panel() != nullptr && forwards->panel()->isVisible(); }));
    saveScreenshot(forwards->panel()->window(), "toolbar-port-forwards-panel");
    forwards->setPanelShown(false);
    saveScreenshot(toolbar, "window-toolbar");
}

TEST_F(WindowToolbarTest, TheFilterCommandFiltersTheShownTableAndIsFindWhileTheLogViewerHasFocus)
{
    auto& application = makeApp();
    auto* window = openDefault(application);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(runUntil([&] { return connected(*window) && window->session()->usesPodWatcher(); }));
    window->resize(1280, 800);
    ASSERT_TRUE(focus(window));
    QAction* filter = application.action(MenuCommand::focusFilter);
    EXPECT_EQ(filter->shortcut(), QKeySequence("Ctrl+F"));

    QTableView* list = nullptr;
    QLineEdit* tableFilter = nullptr;
    // Each pass looks the widgets up afresh, since the centre view and its table may appear only
    // some time after the connection. The pass that succeeds leaves list and tableFilter set for
    // the rest of the test, and its row count guarantees that there is a first row to click.
    ASSERT_TRUE(runUntil([&] {
        auto* centre = window->findChild<dorvane::shell::ui::TableCentreView*>();
        list = centre ? centre->shownTable()->findChild<QTableView*>() : nullptr;
        tableFilter = centre ? findByName<QLineEdit>(centre->shownTable(), "Filter") : nullptr;
        return list && list->isVisible() && list->model()->rowCount() > 0;
    }));
    ASSERT_NE(tableFilter, nullptr);

    // While the window shows a table, the command is the table's own filter.
    list->setFocus(Qt::MouseFocusReason);
    // A disabled action ignores trigger(), so the test waits for the command to follow the focus
    // before using it.
    ASSERT_TRUE(runUntil([&] { return filter->isEnabled(); }));
    EXPECT_EQ(filter->text(), "Filter");
    filter->trigger();
    ASSERT_TRUE(runUntil([&] { return tableFilter->hasFocus(); }));
    // visualRect() answers in viewport coordinates, which is why the click goes to the viewport
    // and not to the table itself. Clicking the first row selects a pod, and the inspector then
    // opens with that pod's detail view.
    const auto index = list->model()->index(0, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    auto* inspector = findByName<dorvane::shell::ui::InspectorView>(window, "Inspector column");
    ASSERT_TRUE(runUntil([&] { return inspector->isVisible() && inspector->podDetailView() != nullptr; }));
    auto& detail = inspector->podDetailView()->detailView();
    // The View menu numbers the inspector's tabs: a pod's second is Logs.
    QAction* logsItem = nullptr;
    // The item is searched by text among all of the application's descendants and has to be
    // visible. The search repeats because the tab items follow what the inspector shows, which may
    // lag behind the click.
    ASSERT_TRUE(runUntil([&] {
        for (auto* action : application.findChildren<QAction*>())
            if (action->isVisible() && action->text() == "Logs")
                logsItem = action;
        return logsItem != nullptr;
    }));
    EXPECT_EQ(logsItem->shortcut(), QKeySequence("Ctrl+2"));
    logsItem->trigger();
    dorvane::logs::ui::LogView* logs = nullptr;
    // The tab's content can still be missing just after the switch. Waiting for at least one log
    // line also makes sure that the viewer has something to focus and search.
    ASSERT_TRUE(runUntil([&] {
        logs = detail.tabContent() ? detail.tabContent()->findChild<dorvane::logs::ui::LogView*>() : nullptr;
        return logs && logs->surface()->lineModel()->rowCount() > 0;
    }));
    auto* surface = logs->surface();
    auto* lines = surface->lineList();

    lines->setFocus(Qt::MouseFocusReason);
    // The text must have turned to "Find" before the trigger. Triggered earlier, the command could
    // still belong to the table and move the focus to its filter field.
    ASSERT_TRUE(runUntil([&] { return filter->isEnabled() && filter->text() == "Find"; }));
    filter->trigger();
    auto* field = surface->findBar()->field();
    ASSERT_TRUE(runUntil([&] { return surface->findBar()->isVisible() && field->hasFocus(); }));
    saveScreenshot(window, "window-log-find");

    // The viewer's own Ctrl+F wins over the window's shortcut, from any control inside it.
    surface->model()->closeFind();
    ASSERT_FALSE(surface->findBar()->isVisible());
    lines->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(lines, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(runUntil([&] { return surface->findBar()->isVisible() && field->hasFocus(); }));

    // Focus outside the viewer: the command is the table's filter again.
    list->setFocus(Qt::MouseFocusReason);
    // The log viewer stays open in the inspector, so it is the focus alone that hands the command
    // back to the table.
    ASSERT_TRUE(runUntil([&] { return filter->isEnabled() && filter->text() == "Filter"; }));
    filter->trigger();
    ASSERT_TRUE(runUntil([&] { return tableFilter->hasFocus(); }));
}

// The menu's column switches act on the shown table as its own switches do, follow them when the
// user clicks those, and are offered only where the table offers them.
TEST_F(WindowToolbarTest, TheColumnAndSelectorCommandsActOnTheShownTableAndFollowIt)
{
    auto& application = makeApp();
    // Needed at the end of this test, where selecting the mode takes the table out of the centre.
    application.services().modes().install(WindowMode::firehose);
    auto* window = openDefault(application);
    ASSERT_NE(window, nullptr);
    window->resize(1280, 800);
    ASSERT_TRUE(focus(window));
    auto* centre = window->findChild<dorvane::shell::ui::TableCentreView*>();
    dorvane::tables::ui::TableViewFrame* pods = nullptr;
    QTableView* rows = nullptr;
    // Waits for several things that arrive independently: the connection, the pod watcher, a table
    // with rows and the news that metrics are available. Without the last, the metrics command
    // could not be expected to be enabled below. The cast gives null while the centre shows some
    // other kind of view.
    ASSERT_TRUE(runUntil([&] {
        pods = qobject_cast<dorvane::tables::ui::TableViewFrame*>(centre->shownTable());
        rows = pods ? pods->tableView() : nullptr;
        return connected(*window) && window->session()->usesPodWatcher() && rows && rows->model()->rowCount() > 0 &&
               window->session()->metrics().available() == true;
    }));
    // The three actions are fetched once and kept: the same objects are expected to change their
    // enabled and checked states as the shown table changes.
    QAction* wide = application.action(MenuCommand::wideColumns);
    QAction* metrics = application.action(MenuCommand::metricsColumns);
    QAction* selectors = application.action(MenuCommand::showSelectors);
    EXPECT_EQ(wide->text(), "Wide Columns");
    EXPECT_EQ(wide->shortcut(), QKeySequence("Ctrl+Alt+W"));
    EXPECT_EQ(selectors->text(), QString::fromUtf8("Selectors\u2026"));
    EXPECT_EQ(selectors->shortcut(), QKeySequence("Ctrl+Shift+F"));
    ASSERT_TRUE(runUntil([&] { return wide->isEnabled() && metrics->isEnabled() && selectors->isEnabled(); }));
    EXPECT_FALSE(wide->isChecked());
    // "Node" stands for the wide columns throughout this test. It has to be absent here, or its
    // appearance after the trigger would prove nothing.
    EXPECT_FALSE(headers(rows).contains("Node"));

    // The menu turns the table's switch; the table shows the wide column.
    wide->trigger();
    auto* tableWide = findByName<QToolButton>(pods, "Wide columns");
    ASSERT_TRUE(runUntil([&] { return tableWide->isChecked() && headers(rows).contains("Node"); }));
    EXPECT_TRUE(wide->isChecked());
    // The table's own switch turned back: the menu follows.
    QTest::mouseClick(tableWide, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !wide->isChecked(); }));
    // Read without another wait: by the time the menu item is unchecked, the table must already
    // have hidden the column.
    EXPECT_FALSE(headers(rows).contains("Node"));

    metrics->trigger();
    ASSERT_TRUE(runUntil([&] { return headers(rows).contains("CPU") && metrics->isChecked(); }));
    // Switched off again, so both directions are covered and the pod table is left as it was
    // found.
    metrics->trigger();
    ASSERT_TRUE(runUntil([&] { return !headers(rows).contains("CPU") && !metrics->isChecked(); }));

    selectors->trigger();
    EXPECT_TRUE(pods->selectorButton()->isEditorShown());
    pods->selectorButton()->setEditorShown(false);
    // The editor's popover takes the focus away from the window, and the commands are expected to
    // be enabled only once the window has it back.
    ASSERT_TRUE(focus(window)) << "back from the editor's popover";
    ASSERT_TRUE(runUntil([&] { return wide->isEnabled(); }));

    // Config maps have no wide columns and no metrics: only the selectors are offered.
    auto* tree = window->sidebar()->list();
    // The kinds sit below group items in the tree, so the search must be recursive to reach them.
    // The text has to match exactly, in column 0.
    const auto found = tree->findItems("ConfigMap", Qt::MatchExactly | Qt::MatchRecursive, 0);
    ASSERT_FALSE(found.isEmpty());
    tree->setCurrentItem(found.front());
    // The pod table may stay up for a while after the selection, so the wait asks for a different
    // frame that already has rows. The old pointer is only compared here, not followed.
    ASSERT_TRUE(runUntil([&] {
        auto* shown = qobject_cast<dorvane::tables::ui::TableViewFrame*>(centre->shownTable());
        return shown && shown != pods && shown->tableView()->model()->rowCount() > 0 && !wide->isEnabled();
    }));
    EXPECT_FALSE(wide->isChecked());
    EXPECT_FALSE(metrics->isEnabled());
    EXPECT_TRUE(selectors->isEnabled());

    // A mode pane shows no table: nothing to switch.
    window->selection().selectMode(WindowMode::firehose);
    // The selector command was the last of the three still enabled, so its going off shows that
    // the change of pane has arrived. The other two can then be checked at once.
    ASSERT_TRUE(runUntil([&] { return !selectors->isEnabled(); }));
    EXPECT_FALSE(wide->isEnabled());
    EXPECT_FALSE(metrics->isEnabled());
}

} // namespace
