// The Exec tab of a detail view built without a window: the view presents a shell of its own and
// ends it when it goes; without a pod to run in, the tab says why.
#include "Dorvane/details/ui/DetailExecTab.h"
#include "Dorvane/details/ui/GenericDetailView.h"
#include "Dorvane/exec/SelectedDetailExecOwner.h"
#include "Dorvane/exec/ui/ExecSurfaceHost.h"
#include "Dorvane/exec/ui/ExecTerminalView.h"
#include "Dorvane/session/ClusterSession.h"
#include "Sorinex/ui/SorinexTerminalView.h"
#include "Sorinex/ui/SurfaceContainerView.h"
#include "tests/Dorvane/details/ui/DetailViewTestSupport.h"
#include "tests/Dorvane/streaming/WebPod.h"

#include <QPushButton>
#include <QTabBar>
#include <QTest>

namespace dorvane::details::ui {
namespace {

using namespace dorvane::details::testing;
using dorvane::test::findByAccessibleName;
using dorvane::test::waitUntil;
using dorvane::testing::webPod;

class GenericDetailExecTest : public test::UiSessionBench {
protected:
    ~GenericDetailExecTest() override { view.reset(); }

    void open(const std::string& kindID, watch::RowItem row)
    {
        auto kind = session->kind(kindID);
        ASSERT_TRUE(kind.has_value()) << kindID;
        view = std::make_unique<GenericDetailView>(session, storedTab,
                                                   GenericDetailModel::Shown{*kind, std::move(row), std::nullopt});
        view->resize(760, 560);
        view->show();
    }

    QStringList tabs() const
    {
        QStringList names;
        for (int i = 0; i < view->tabBar()->count(); ++i)
            names << view->tabBar()->tabText(i);
        return names;
    }
    exec::ExecTerminalModel& shell() const { return view->execOwner().model(); }
    QString screen() const
    {
        auto text = shell().controller()->visibleText();
        return text ? QString::fromStdString(*text) : QString();
    }
    QWidget* terminal() const
    {
        auto* tab = qobject_cast<DetailExecTab*>(view->tabContent());
        auto* shellView = tab ? tab->terminalView() : nullptr;
        auto* widget = shellView ? shellView->findChild<sorinex::SorinexTerminalView*>() : nullptr;
        return widget ? static_cast<QWidget*>(widget->surfaceView()) : nullptr;
    }

    std::shared_ptr<std::string> storedTab = std::make_shared<std::string>("Exec");
    std::unique_ptr<GenericDetailView> view;
};

TEST_F(GenericDetailExecTest, AViewWithoutAWindowRunsItsOwnShellAndEndsItWhenItGoes)
{
    const auto stored = server.seed(parseObject(webPod));
    connect();
    open("pods", rowOf(stored));
    EXPECT_EQ(tabs(), (QStringList{"Overview", "Logs", "Exec", "Events", "YAML"}));
    EXPECT_TRUE(view->execOwner().presentationAvailable());
    ASSERT_TRUE(waitUntil([&] { return terminal() != nullptr && screen().contains("$"); })) << screen().toStdString();
    QTest::keyClicks(terminal(), "echo hi");
    QTest::keyClick(terminal(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return screen().contains("\nhi\n"); })) << screen().toStdString();
    EXPECT_EQ(server.openExecSessions(), 1u);
    saveScreenshot(view.get(), "standalone-exec");

    view.reset();
    EXPECT_TRUE(waitUntil([&] { return server.openExecSessions() == 0u; })) << "its shell ends with it";
}

TEST_F(GenericDetailExecTest, WithoutAPodTheTabShowsTheLoadFailureWithRetryAndOtherKindsHaveNoExec)
{
    connect();
    // A pod that is not there: its load fails.
    open("pods", rowOf(parseObject(R"({"apiVersion":"v1","kind":"Pod",
        "metadata":{"name":"ghost","namespace":"default","uid":"u-ghost"}})")));
    ASSERT_TRUE(waitUntil([&] { return view->model().loadFailure().has_value(); }));
    ASSERT_NE(qobject_cast<DetailExecTab*>(view->tabContent()), nullptr);
    const auto failure = QString::fromStdString(*view->model().loadFailure());
    EXPECT_TRUE(waitUntil([&] { return showsText(view.get(), failure); })) << failure.toStdString();
    auto* retry = findByAccessibleName<QPushButton>(view.get(), "Retry loading the object");
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->isVisibleTo(view.get()));
    EXPECT_EQ(server.openExecSessions(), 0u);
    saveScreenshot(view.get(), "exec-load-failed");

    const auto deployment = server.seed(parseObject(R"({"apiVersion":"apps/v1","kind":"Deployment",
        "metadata":{"name":"shop","namespace":"default"},
        "spec":{"selector":{"matchLabels":{"app":"shop"}},"template":{"metadata":{"labels":{"app":"shop"}},
        "spec":{"containers":[{"name":"app","image":"shop:1"}]}}}})"));
    auto kind = session->kind("deployments.apps");
    ASSERT_TRUE(kind.has_value());
    view->showObject({*kind, rowOf(deployment), std::nullopt});
    EXPECT_EQ(tabs(), (QStringList{"Overview", "Events", "YAML"}));
    EXPECT_EQ(view->model().selectedTab(), GenericDetailModel::Tab::overview);
    EXPECT_EQ(*storedTab, "Exec") << "the window's choice is kept for the next pod";
}

} // namespace
} // namespace dorvane::details::ui
