// The Exec tab in a real cluster window, offscreen, against the test API server: the window's one
// shell runs in the selected pod, survives tab switches, and ends when another pod is selected.
#include "Dorvane/details/ui/DetailExecTab.h"
#include "Dorvane/details/ui/GenericDetailView.h"
#include "Dorvane/details/ui/PodDetailView.h"
#include "Dorvane/exec/SelectedDetailExecOwner.h"
#include "Dorvane/exec/ui/ExecSurfaceHost.h"
#include "Dorvane/exec/ui/ExecTerminalView.h"
#include "Dorvane/shell/ui/ClusterWindow.h"
#include "Dorvane/shell/ui/InspectorView.h"
#include "Dorvane/shell/ui/TableCentreView.h"
#include "Sorinex/ui/SorinexTerminalView.h"
#include "Sorinex/ui/SurfaceContainerView.h"
#include "tests/Dorvane/shell/ui/ShellUiTestSupport.h"
#include "tests/Dorvane/streaming/WebPod.h"

#include <QTabBar>
#include <QTableView>
#include <QTest>

#include <boost/json/parse.hpp>

namespace dorvane::details::ui {
namespace {

using namespace dorvane::shell::testing;
using Kind = exec::ExecTerminalModel::Phase::Kind;
using dorvane::testing::webPod;

const char* const apiPod = R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"api","namespace":"default"},
    "spec":{"containers":[{"name":"server","image":"api:1"}]},"status":{"phase":"Running"}})";

class ExecInInspectorTest : public ShellBench {
protected:
    ExecInInspectorTest() : ShellBench(kubetest::ServerOptions{})
    {
        server.seed(boost::json::parse(webPod).as_object());
        server.seed(boost::json::parse(apiPod).as_object());
    }

    void openWindow()
    {
        window = openDefault(makeApp());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(runUntil([&] { return connected(*window) && window->session()->usesPodWatcher(); }));
        window->resize(1280, 800);
        window->show();
        ASSERT_TRUE(runUntil([&] {
            auto* centre = window->findChild<shell::ui::TableCentreView*>();
            list = centre ? centre->shownTable()->findChild<QTableView*>() : nullptr;
            return list && list->isVisible() && list->model()->rowCount() == 2;
        }));
        inspector = findByName<shell::ui::InspectorView>(window, "Inspector column");
        ASSERT_NE(inspector, nullptr);
    }

    // Clicks the pod's row and waits for its inspector.
    void selectPod(const QString& name)
    {
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const auto index = list->model()->index(row, 0);
            if (index.data().toString() == name) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
                break;
            }
        }
        ASSERT_TRUE(runUntil([&] {
            auto* pods = inspector->podDetailView();
            return inspector->isVisible() && pods && pods->detailView().row().name == name.toStdString();
        })) << name.toStdString();
    }

    GenericDetailView& detail() const { return inspector->podDetailView()->detailView(); }
    exec::ExecTerminalModel& shell() const { return window->execOwner()->model(); }

    void chooseTab(const QString& name)
    {
        auto* bar = detail().tabBar();
        for (int i = 0; i < bar->count(); ++i) {
            if (bar->tabText(i) == name) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                return;
            }
        }
        ADD_FAILURE() << "no tab " << name.toStdString();
    }

    exec::ui::ExecTerminalView* terminalView() const
    {
        auto* tab = qobject_cast<DetailExecTab*>(detail().tabContent());
        return tab ? tab->terminalView() : nullptr;
    }
    QWidget* terminal() const
    {
        auto* view = terminalView();
        auto* widget = view ? view->findChild<sorinex::SorinexTerminalView*>() : nullptr;
        return widget ? static_cast<QWidget*>(widget->surfaceView()) : nullptr;
    }
    QString screen() const
    {
        auto text = shell().controller()->visibleText();
        return text ? QString::fromStdString(*text) : QString();
    }
    bool waitForScreen(const QString& text) { return runUntil([&] { return screen().contains(text); }); }
    void type(const QString& line)
    {
        QTest::keyClicks(terminal(), line);
        QTest::keyClick(terminal(), Qt::Key_Return);
    }
    bool execRequested(const std::string& pod) const
    {
        for (const auto& request : server.requests())
            if (request.path == "/api/v1/namespaces/default/pods/" + pod + "/exec")
                return true;
        return false;
    }

    shell::ui::ClusterWindow* window = nullptr;
    QTableView* list = nullptr;
    shell::ui::InspectorView* inspector = nullptr;
};

TEST_F(ExecInInspectorTest, APodOffersExecBetweenLogsAndEventsAndItsShellSurvivesTabSwitches)
{
    openWindow();
    selectPod("web");
    EXPECT_EQ(window->payloads().detailTabs->tabs,
              (std::vector<std::string>{"Overview", "Logs", "Exec", "Events", "YAML"}));
    EXPECT_EQ(&detail().execOwner(), window->execOwner()) << "the window's shell, not one of the view's own";
    EXPECT_EQ(server.openExecSessions(), 0u) << "no shell before the tab is visited";

    chooseTab("Exec");
    ASSERT_TRUE(runUntil([&] { return terminal() != nullptr; }));
    ASSERT_TRUE(waitForScreen("$")) << screen().toStdString();
    type("echo hi");
    ASSERT_TRUE(waitForScreen("\nhi\n")) << screen().toStdString();
    EXPECT_TRUE(execRequested("web"));
    saveScreenshot(window, "window-pod-exec");

    const auto generation = shell().generation();
    chooseTab("Events");
    EXPECT_FALSE(shell().isVisible()) << "leaving the tab hides the terminal";
    EXPECT_EQ(shell().phase().kind, Kind::running) << "and keeps the shell";
    chooseTab("Exec");
    ASSERT_TRUE(runUntil([&] { return terminal() != nullptr && shell().isVisible(); }));
    EXPECT_EQ(shell().generation(), generation) << "the same shell, not a new one";
    EXPECT_EQ(server.openExecSessions(), 1u);
    type("echo again");
    EXPECT_TRUE(waitForScreen("\nhi\n")) << "the earlier output is still there";
    EXPECT_TRUE(waitForScreen("\nagain\n")) << screen().toStdString();
    saveScreenshot(window, "window-pod-exec-after-tab-switch");
}

TEST_F(ExecInInspectorTest, SelectingAnotherPodEndsTheFirstShellAndOpensOneInTheNewPod)
{
    openWindow();
    selectPod("web");
    chooseTab("Exec");
    ASSERT_TRUE(runUntil([&] { return terminal() != nullptr; }));
    ASSERT_TRUE(waitForScreen("$"));
    type("echo first");
    ASSERT_TRUE(waitForScreen("\nfirst\n"));
    ASSERT_EQ(server.openExecSessions(), 1u);

    selectPod("api");
    ASSERT_TRUE(runUntil([&] { return execRequested("api"); })) << "the Exec tab stays chosen for the new pod";
    ASSERT_TRUE(runUntil([&] { return shell().phase().kind == Kind::running && terminal() != nullptr; }));
    EXPECT_TRUE(runUntil([&] { return server.openExecSessions() == 1u; })) << "the first shell ended";
    EXPECT_TRUE(waitForScreen("$"));
    EXPECT_FALSE(screen().contains("first")) << "a fresh terminal for the new pod: " << screen().toStdString();
    EXPECT_EQ(shell().container(), "server");
    saveScreenshot(window, "window-pod-exec-other-pod");

    // Hiding the inspector hides the terminal; the shell of the selected pod stays.
    window->selection().setInspectorPresented(false);
    ASSERT_TRUE(runUntil([&] { return !shell().isVisible(); }));
    EXPECT_EQ(shell().phase().kind, Kind::running);
}

} // namespace
} // namespace dorvane::details::ui
