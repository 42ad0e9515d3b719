// The cluster window's toolbar (inspector toggle, View menu, safety level, port forwards) and the
// View menu's filter command: the shown table's filter, which a focused log viewer takes over as "Find".
#include "Dorvane/details/ui/GenericDetailView.h"
#include "Dorvane/details/ui/PodDetailView.h"
#include "Dorvane/logs/LogSurfaceModel.h"
#include "Dorvane/logs/ui/LogFindBar.h"
#include "Dorvane/logs/ui/LogLineItemModel.h"
#include "Dorvane/logs/ui/LogSurface.h"
#include "Dorvane/logs/ui/LogView.h"
#include "Dorvane/shell/ui/ClusterWindow.h"
#include "Dorvane/shell/ui/InspectorView.h"
#include "Dorvane/shell/ui/TableCentreView.h"
#include "Dorvane/stores/ui/PortForwardPanelView.h"
#include "Dorvane/stores/ui/PortForwardToolbarButton.h"
#include "tests/Dorvane/shell/ui/ShellUiTestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

using namespace dorvane::shell;
using namespace dorvane::shell::testing;

QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (auto* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

// The View menu as it opens now.
QMenu* openedViewMenu(ui::ClusterWindow& window)
{
    auto* button = findByName<QToolButton>(&window, "View");
    if (!button)
        return nullptr;
    Q_EMIT button->menu()->aboutToShow();
    return button->menu();
}

class WindowToolbarTest : public ShellBench {};

TEST_F(WindowToolbarTest, HoldsTheInspectorToggleTheViewMenuTheSafetyLevelAndThePortForwardsInOrder)
{
    auto& application = makeApp();
    application.services().modes().install(WindowMode::firehose);
    auto* window = openDefault(application);
    ASSERT_NE(window, nullptr);
    window->resize(1280, 800);
    window->show();

    auto* toolbar = window->findChild<QToolBar*>("windowToolbar");
    ASSERT_NE(toolbar, nullptr);
    QStringList order;
    for (auto* action : toolbar->actions()) {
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
    auto* menu = openedViewMenu(*window);
    EXPECT_EQ(menuTexts(menu), (QStringList{"Resources", "Live Events"}));
    EXPECT_FALSE(menu->actions().back()->icon().isNull());

    menu->actions().back()->trigger();
    EXPECT_EQ(window->selection().activeMode(), WindowMode::firehose);
    EXPECT_EQ(window->subtitle(), QString::fromUtf8("Cluster-wide \u00B7 Live Events"));
    openedViewMenu(*window)->actions().front()->trigger();
    EXPECT_FALSE(window->selection().activeMode().has_value());

    auto* forwards = window->findChild<dorvane::ui::PortForwardToolbarButton*>();
    ASSERT_NE(forwards, nullptr);
    EXPECT_TRUE(forwards->isVisibleTo(window));
    QTest::mouseClick(forwards, Qt::LeftButton);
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
    ASSERT_TRUE(runUntil([&] {
        auto* centre = window->findChild<ui::TableCentreView*>();
        list = centre ? centre->shownTable()->findChild<QTableView*>() : nullptr;
        tableFilter = centre ? findByName<QLineEdit>(centre->shownTable(), "Filter") : nullptr;
        return list && list->isVisible() && list->model()->rowCount() > 0;
    }));
    ASSERT_NE(tableFilter, nullptr);

    // While the window shows a table, the command is the table's own filter.
    list->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(runUntil([&] { return filter->isEnabled(); }));
    EXPECT_EQ(filter->text(), "Filter");
    filter->trigger();
    ASSERT_TRUE(runUntil([&] { return tableFilter->hasFocus(); }));
    const auto index = list->model()->index(0, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    auto* inspector = findByName<ui::InspectorView>(window, "Inspector column");
    ASSERT_TRUE(runUntil([&] { return inspector->isVisible() && inspector->podDetailView() != nullptr; }));
    auto& detail = inspector->podDetailView()->detailView();
    window->payloads().detailTabs->select("Logs");
    dorvane::logs::ui::LogView* logs = nullptr;
    ASSERT_TRUE(runUntil([&] {
        logs = detail.tabContent() ? detail.tabContent()->findChild<dorvane::logs::ui::LogView*>() : nullptr;
        return logs && logs->surface()->lineModel()->rowCount() > 0;
    }));
    auto* surface = logs->surface();
    auto* lines = surface->lineList();

    lines->setFocus(Qt::MouseFocusReason);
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
    ASSERT_TRUE(runUntil([&] { return filter->isEnabled() && filter->text() == "Filter"; }));
    filter->trigger();
    ASSERT_TRUE(runUntil([&] { return tableFilter->hasFocus(); }));
}

} // namespace
