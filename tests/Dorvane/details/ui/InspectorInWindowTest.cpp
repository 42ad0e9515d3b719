#include "Dorvane/details/ui/DescribePodView.h"
#include "Dorvane/details/ui/GenericDetailView.h"
#include "Dorvane/details/ui/PodDetailView.h"
#include "Dorvane/shell/ui/ClusterWindow.h"
#include "Dorvane/shell/ui/InspectorView.h"
#include "Dorvane/shell/ui/TableCentreView.h"
#include "Platform/defaults/UserDefaults.h"
#include "tests/Dorvane/shell/ui/ShellUiTestSupport.h"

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
