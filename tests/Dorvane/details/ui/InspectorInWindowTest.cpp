#include "Dorvane/details/ui/GenericDetailView.h"
#include "Dorvane/details/ui/PodDetailView.h"
#include "Dorvane/details/ui/PodOverviewView.h"
#include "Dorvane/shell/ui/ClusterWindow.h"
#include "Dorvane/shell/ui/InspectorView.h"
#include "Dorvane/shell/ui/TableCentreView.h"
#include "tests/Dorvane/shell/ui/ShellUiTestSupport.h"

#include <QTableView>
#include <QTest>

namespace dorvane::details::ui {
namespace {

using namespace dorvane::shell::testing;

class InspectorInWindowTest : public ShellBench {};

TEST_F(InspectorInWindowTest, APodOfThePodTableOpensThePodDetailAndTheMenusListItsTabs)
{
    auto& application = makeApp();
    auto* window = openDefault(application);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(runUntil([&] { return connected(*window) && window->session()->usesPodWatcher(); }));
    window->resize(1280, 800);
    window->show();
    QTableView* list = nullptr;
    ASSERT_TRUE(runUntil([&] {
        auto* centre = window->findChild<shell::ui::TableCentreView*>();
        list = centre ? centre->shownTable()->findChild<QTableView*>() : nullptr;
        return list && list->isVisible() && list->model()->rowCount() > 0;
    }));
    const auto index = list->model()->index(0, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    auto* inspector = findByName<shell::ui::InspectorView>(window, "Inspector column");
    ASSERT_NE(inspector, nullptr);
    ASSERT_TRUE(runUntil([&] { return inspector->isVisible() && inspector->podDetailView() != nullptr; }));
    auto& detail = inspector->podDetailView()->detailView();
    EXPECT_EQ(detail.identity().uid, *window->selection().selectedRowID());
    ASSERT_NE(qobject_cast<PodOverviewView*>(detail.tabContent()), nullptr);
    ASSERT_TRUE(runUntil([&] {
        auto* overview = qobject_cast<PodOverviewView*>(detail.tabContent());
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

} // namespace
} // namespace dorvane::details::ui
