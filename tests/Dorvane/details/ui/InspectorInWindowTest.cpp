#include "Dorvane/details/ui/DescribePodView.h"
#include "Dorvane/details/ui/GenericDetailView.h"
#include "Dorvane/details/ui/PodDetailView.h"
#include "Dorvane/shell/ui/ClusterWindow.h"
#include "Dorvane/shell/ui/InspectorView.h"
#include "Dorvane/shell/ui/SidebarView.h"
#include "Dorvane/shell/ui/TableCentreView.h"
#include "Dorvane/tables/ui/FoldingSwitchRow.h"
#include "Dorvane/tables/ui/SelectorFilterButton.h"
#include "Dorvane/tables/ui/TableToggleButton.h"
#include "Dorvane/tables/ui/TableViewFrame.h"
#include "Platform/defaults/UserDefaults.h"
#include "tests/Dorvane/shell/ui/ShellUiTestSupport.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QTest>

namespace dorvane::details::ui {
namespace {

using namespace dorvane::shell::testing;

class InspectorInWindowTest : public ShellBench {
protected:
    // Selects the pod table's first pod and returns the inspector's detail view.
    GenericDetailView* openFirstPod(shell::ui::ClusterWindow* window)
    {
        if (!runUntil([&] { return connected(*window) && window->session()->usesPodWatcher(); }))
            return nullptr;
        window->resize(1280, 800);
        window->show();
        QTableView* list = nullptr;
        if (!runUntil([&] {
                auto* centre = window->findChild<shell::ui::TableCentreView*>();
                list = centre ? centre->shownTable()->findChild<QTableView*>() : nullptr;
                return list && list->isVisible() && list->model()->rowCount() > 0;
            }))
            return nullptr;
        const auto index = list->model()->index(0, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        auto* inspector = findByName<shell::ui::InspectorView>(window, "Inspector column");
        if (!inspector || !runUntil([&] { return inspector->isVisible() && inspector->podDetailView() != nullptr; }))
            return nullptr;
        return &inspector->podDetailView()->detailView();
    }
};

TEST_F(InspectorInWindowTest, APodOfThePodTableOpensThePodDetailAndTheMenusListItsTabs)
{
    auto& application = makeApp();
    auto* window = openDefault(application);
    ASSERT_NE(window, nullptr);
    auto* opened = openFirstPod(window);
    ASSERT_NE(opened, nullptr);
    auto& detail = *opened;
    EXPECT_EQ(detail.identity().uid, *window->selection().selectedRowID());
    ASSERT_NE(qobject_cast<DescribePodView*>(detail.tabContent()), nullptr);
    ASSERT_TRUE(runUntil([&] {
        auto* overview = qobject_cast<DescribePodView*>(detail.tabContent());
        return overview && overview->model().events();
    }));

    const auto payloads = window->payloads();
    ASSERT_TRUE(payloads.detailTabs.has_value());
    EXPECT_EQ(payloads.detailTabs->tabs, (std::vector<std::string>{"Overview", "Logs", "Exec", "Events", "YAML"}));
    EXPECT_EQ(payloads.detailTabs->selected, "Overview");
    payloads.detailTabs->select("Events");
    EXPECT_EQ(detail.model().selectedTab(), GenericDetailModel::Tab::events);
    saveScreenshot(window, "window-pod-events");
    payloads.detailTabs->select("Overview");
    saveScreenshot(window, "window-pod-overview");
}

TEST_F(InspectorInWindowTest, AllFiveTabsShowWholeAtTheInspectorsMinimumWidth)
{
    auto& application = makeApp();
    auto* window = openDefault(application);
    ASSERT_NE(window, nullptr);
    auto* detail = openFirstPod(window);
    ASSERT_NE(detail, nullptr);
    auto* inspector = findByName<shell::ui::InspectorView>(window, "Inspector column");
    inspector->resize(inspector->minimumWidth(), inspector->height());
    detail->resize(inspector->minimumWidth(), detail->height());
    runFor(100);
    QTabBar* tabs = detail->tabBar();
    ASSERT_EQ(tabs->count(), 5);
    const QRect room = tabs->rect();
    for (int i = 0; i < tabs->count(); ++i) {
        EXPECT_TRUE(room.contains(tabs->tabRect(i))) << tabs->tabText(i).toStdString();
        EXPECT_GE(tabs->tabRect(i).width(), tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)))
            << tabs->tabText(i).toStdString() << " is shown whole";
    }
    EXPECT_LE(tabs->sizeHint().width(), inspector->minimumWidth() - 24);
    saveScreenshot(detail, "inspector-minimum-width-tabs");
}

// With a pod selected, the sidebar, the table and the inspector lie side by side inside the window,
// nothing of the inspector runs past its right edge, and the pod columns keep their widths: at the
// window's minimum size and at 1280×800.
TEST_F(InspectorInWindowTest, ThePanesFitSideBySideAtTheMinimumSizeAndAt1280x800)
{
    auto& application = makeApp();
    auto* window = openDefault(application);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(openFirstPod(window), nullptr);
    auto* inspector = findByName<shell::ui::InspectorView>(window, "Inspector column");
    auto* splitter = qobject_cast<QSplitter*>(inspector->parentWidget());
    ASSERT_NE(splitter, nullptr);
    auto* list = window->findChild<shell::ui::TableCentreView*>()->shownTable()->findChild<QTableView*>();
    QHeaderView* header = list->horizontalHeader();
    auto columnWidths = [&] {
        std::vector<int> widths;
        for (int i = 1; i < header->count(); ++i)
            widths.push_back(header->sectionSize(i));
        return widths;
    };
    auto* table = dynamic_cast<tables::ui::TableViewFrame*>(window->findChild<shell::ui::TableCentreView*>()->shownTable());
    ASSERT_NE(table, nullptr);
    window->resize(1600, 1000);
    runFor(150);
    const std::vector<int> roomy = columnWidths();
    const std::vector<std::string> offered{"Wide columns", "Metrics columns"};

    struct Size {
        const char* name;
        QSize size;
    };
    for (const auto& [name, size] : {Size{"minimum", QSize(1, 1)}, Size{"1280x800", QSize(1280, 800)}}) {
        window->resize(size);
        runFor(150);
        if (size == QSize(1, 1)) {
            EXPECT_EQ(window->size(), window->minimumSize());
        }
        std::vector<QRect> panes;
        for (int i = 0; i < splitter->count(); ++i) {
            QWidget* pane = splitter->widget(i);
            if (!pane->isVisible())
                continue;
            const QRect area(pane->mapTo(window, QPoint(0, 0)), pane->size());
            EXPECT_TRUE(window->rect().contains(area)) << name << ": pane " << i << " lies inside the window";
            for (const QRect& other : panes)
                EXPECT_FALSE(other.intersects(area)) << name << ": pane " << i << " covers another";
            panes.push_back(area);
        }
        EXPECT_EQ(panes.size(), 3u) << name;
        for (auto* child : inspector->findChildren<QWidget*>()) {
            if (!child->isVisibleTo(inspector))
                continue;
            const int right = child->mapTo(inspector, QPoint(child->width(), 0)).x();
            EXPECT_LE(right, inspector->width())
                << name << ": " << child->metaObject()->className() << " " << child->accessibleName().toStdString()
                << " runs past the inspector";
        }
        EXPECT_GE(header->sectionSize(0), 220) << name << ": the Name column keeps its minimum";
        EXPECT_EQ(columnWidths(), roomy) << name << ": the other columns keep their widths";
        // Every button shows its text whole, and the table's toolbar lies inside the window: the
        // switches it has no room for fold into its menu.
        for (auto* button : window->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && !button->text().isEmpty()) {
                EXPECT_GE(button->width(), button->sizeHint().width())
                    << name << ": " << button->text().toStdString() << " is cut";
            }
        }
        const std::vector<QWidget*> toolbarItems{table->selectorButton(), table->switchRow()};
        for (QWidget* item : toolbarItems) {
            const QRect area(item->mapTo(window, QPoint(0, 0)), item->size());
            EXPECT_TRUE(window->rect().contains(area)) << name << ": " << item->metaObject()->className();
        }
        // Each switch the table offers is shown whole or waits in the menu, in their order.
        std::vector<std::string> switches;
        for (auto* button : table->switchRow()->findChildren<tables::ui::TableToggleButton*>())
            if (button->isVisible())
                switches.push_back(button->text().toStdString());
        const auto folded = table->switchRow()->foldedSwitches();
        for (auto* button : folded)
            switches.push_back(button->text().toStdString());
        EXPECT_EQ(switches, offered) << name;
        EXPECT_EQ(table->switchRow()->overflowButton()->isVisible(), !folded.empty()) << name;
        dorvane::test::saveInBothAppearances(window, "details", QStringLiteral("window-pod-") + name);
    }

    // At the minimum size the switches fold, and the menu offers and turns them as their buttons do.
    window->resize(1, 1);
    runFor(150);
    auto* row = table->switchRow();
    ASSERT_TRUE(row->overflowButton()->isVisible());
    const auto listed = [&] {
        QTest::mouseClick(row->overflowButton(), Qt::LeftButton);
        std::vector<std::string> texts;
        for (auto* action : row->overflowMenu()->actions())
            texts.push_back(action->text().toStdString() + (action->isChecked() ? " (on)" : ""));
        return texts;
    };
    EXPECT_EQ(listed(), offered);
    EXPECT_TRUE(row->overflowMenu()->isVisible());
    saveScreenshot(row->overflowMenu(), "table-toolbar-folded-switches");
    EXPECT_TRUE(table->offersWideColumns() && table->offersMetricsColumns()) << "a folded switch is still offered";
    ASSERT_FALSE(table->wideColumns());
    row->overflowMenu()->actions().front()->trigger();
    row->overflowMenu()->hide();
    EXPECT_TRUE(table->wideColumns()) << "the menu turns the switch as a click on it does";
    EXPECT_EQ(listed(), (std::vector<std::string>{"Wide columns (on)", "Metrics columns"}));
    row->overflowMenu()->actions().front()->trigger();
    row->overflowMenu()->hide();
    EXPECT_FALSE(table->wideColumns());
}

TEST_F(InspectorInWindowTest, TheChosenTabIsKeptForTheNextRun)
{
    {
        auto& application = makeApp();
        auto* window = openDefault(application);
        ASSERT_NE(window, nullptr);
        auto* detail = openFirstPod(window);
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->model().selectedTab(), GenericDetailModel::Tab::overview) << "a first run starts on Overview";
        window->payloads().detailTabs->select("Events");
        auto& defaults = application.services().defaults();
        EXPECT_EQ(defaults.textValue(GenericDetailModel::storedTabKey), "Events");
        defaults.flush();
    }
    app.reset();
    runUntil([&] { return server.openWatches() == 0; }, 10000);

    auto& application = makeApp();
    auto* window = openDefault(application);
    ASSERT_NE(window, nullptr);
    auto* detail = openFirstPod(window);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->model().selectedTab(), GenericDetailModel::Tab::events);
    EXPECT_EQ(window->payloads().detailTabs->selected, "Events");
}

} // namespace
} // namespace dorvane::details::ui
