// The Exec tab, offscreen, against the test API server: a window-like host with an owner, a
// lifetime, a presentation and two tabs, driven by keys and clicks as a user would.
#include "Dorvane/exec/ui/ExecTerminalView.h"

#include "Dorvane/components/ui/MiddleElidedComboBox.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/components/ui/StatusChip.h"
#include "Dorvane/exec/SelectedDetailExecLifetime.h"
#include "Dorvane/exec/ui/ExecHostedSurface.h"
#include "Dorvane/exec/ui/ExecSurfaceHost.h"
#include "Dorvane/exec/ui/ExecTerminalControls.h"
#include "Dorvane/exec/ui/SelectedDetailExecPresentation.h"
#include "Sorinex/ui/SorinexTerminalView.h"
#include "Sorinex/ui/SurfaceContainerView.h"
#include "tests/Dorvane/components/ui/Screenshots.h"
#include "tests/Dorvane/components/ui/UiSessionBench.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <boost/json/parse.hpp>

#include <algorithm>

namespace {

using dorvane::watch::DetailIdentity;
using dorvane::exec::ExecTerminalModel;
using dorvane::exec::SelectedDetailExecLifetime;
using dorvane::exec::SelectedDetailExecOwner;
using dorvane::exec::ui::ExecTerminalView;
using Kind = ExecTerminalModel::Phase::Kind;

const char* const webPod = R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web","namespace":"default","uid":"uid-web"},
    "spec":{"containers":[{"name":"app","image":"app:1"},{"name":"sidecar","image":"proxy:1"}]},
    "status":{"phase":"Running"}})";
const char* const apiPod = R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"api","namespace":"default","uid":"uid-api"},
    "spec":{"containers":[{"name":"server","image":"api:1"}]},"status":{"phase":"Running"}})";

class ExecTerminalViewTest : public dorvane::test::UiSessionBench {
protected:
    ExecTerminalViewTest()
    {
        server.seed(boost::json::parse(webPod).as_object());
        server.seed(boost::json::parse(apiPod).as_object());
    }
    ~ExecTerminalViewTest() override
    {
        delete host;
        lifetime.reset();
        owner.reset();
    }

    // A cluster window's inspector: the owner, the lifetime the window feeds, and a detail view with
    // the tabs Overview and Exec, presenting `uid`.
    void open(const char* context = "token", const char* pod = webPod)
    {
        connect(context);
        owner = std::make_unique<SelectedDetailExecOwner>(
            ExecTerminalModel::create({}, {}, dorvane::exec::ui::ExecHostedSurface::factory()));
        lifetime = std::make_unique<SelectedDetailExecLifetime>(*owner);
        host = new QWidget;
        host->resize(760, 520);
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        tabs = new QTabWidget(host);
        tabs->addTab(new QLabel(QStringLiteral("Overview")), QStringLiteral("Overview"));
        layout->addWidget(tabs);
        select(pod);
        host->show();
        tabs->setCurrentIndex(1);
    }

    // The window selects `pod`: the owner learns the target, a new Exec view comes for it.
    void select(const char* pod)
    {
        auto object = boost::json::parse(pod);
        auto typed = dorvane::kube::Pod::fromJSON(object);
        identity = DetailIdentity{session->currentContextName().value_or(""), "pods", *typed.metadata->uid};
        lifetime->apply({identity, ExecTerminalModel::connectionIdentityOf(session->dynamicClient()), true}, true);
        const int index = tabs->currentIndex();
        if (tabs->count() > 1) {
            auto* old = tabs->widget(1);
            tabs->removeTab(1);
            delete old;
        }
        delete presentation;
        presentation = new dorvane::exec::ui::SelectedDetailExecPresentation(*owner, identity, false, tabs);
        view = new ExecTerminalView(*session, typed, typed.metadata->namespaceName, owner->sharedModel(), identity,
                                    owner.get());
        tabs->addTab(view, QStringLiteral("Exec"));
        tabs->setCurrentIndex(index);
    }

    ExecTerminalModel& model() { return owner->model(); }
    QString screen() const
    {
        auto text = owner->model().controller()->visibleText();
        return text ? QString::fromStdString(*text) : QString();
    }
    QWidget* terminal() const
    {
        auto* widget = view->findChild<sorinex::SorinexTerminalView*>();
        return widget ? static_cast<QWidget*>(widget->surfaceView()) : nullptr;
    }
    void type(const QString& line)
    {
        QTest::keyClicks(terminal(), line);
        QTest::keyClick(terminal(), Qt::Key_Return);
    }
    bool waitForScreen(const QString& text)
    {
        return dorvane::test::waitUntil([&] { return screen().contains(text); });
    }
    QString bannerText() const { return view->bannerLabel()->text(); }
    void shot(const char* name) { dorvane::test::saveScreenshot(host, QStringLiteral("exec"), QString::fromLatin1(name)); }

    std::unique_ptr<SelectedDetailExecOwner> owner;
    std::unique_ptr<SelectedDetailExecLifetime> lifetime;
    QWidget* host = nullptr;
    QTabWidget* tabs = nullptr;
    dorvane::exec::ui::SelectedDetailExecPresentation* presentation = nullptr;
    ExecTerminalView* view = nullptr;
    DetailIdentity identity;
};

TEST_F(ExecTerminalViewTest, RunsAShellThatSurvivesATabSwitchAndFollowsTheViewsSize)
{
    open();
    ASSERT_TRUE(waitForScreen(QStringLiteral("$"))) << screen().toStdString();
    EXPECT_EQ(view->controls()->chip()->text(), QStringLiteral("Shell"));
    EXPECT_EQ(view->controls()->actionButton()->text(), QStringLiteral("Disconnect"));
    EXPECT_EQ(view->controls()->picker()->currentText(), QStringLiteral("app"));
    EXPECT_FALSE(view->banner()->isVisible());
    type(QStringLiteral("echo hi"));
    ASSERT_TRUE(waitForScreen(QStringLiteral("\nhi\n"))) << screen().toStdString();
    shot("running");

    const auto before = *model().controller()->currentSize();
    host->resize(1100, 640);
    ASSERT_TRUE(dorvane::test::waitUntil([&] {
        auto size = model().controller()->currentSize();
        return size && size->columns > before.columns && size->rows > before.rows;
    })) << before.columns << "x" << before.rows << " -> " << model().controller()->currentSize()->columns;
    const auto size = *model().controller()->currentSize();
    dorvane::test::waitUntil([] { return false; }, 300); // the coalesced size goes out on a later turn
    type(QStringLiteral("stty size"));
    EXPECT_TRUE(waitForScreen(QStringLiteral("%1 %2").arg(size.rows).arg(size.columns))) << screen().toStdString();

    const auto generation = model().generation();
    tabs->setCurrentIndex(0);
    EXPECT_FALSE(model().isVisible());
    EXPECT_EQ(model().phase().kind, Kind::running);
    tabs->setCurrentIndex(1);
    EXPECT_TRUE(model().isVisible());
    EXPECT_EQ(model().generation(), generation) << "the same shell, not a new one";
    EXPECT_EQ(server.openExecSessions(), 1u);
    type(QStringLiteral("echo again"));
    EXPECT_TRUE(waitForScreen(QStringLiteral("\nagain\n"))) << screen().toStdString();
    shot("after-tab-switch");
}

TEST_F(ExecTerminalViewTest, ANarrowInspectorFitsOrdinaryOutputInTheInterfacesTextSize)
{
    open();
    host->resize(420, 520);
    ASSERT_TRUE(waitForScreen(QStringLiteral("$"))) << screen().toStdString();
    ASSERT_TRUE(dorvane::test::waitUntil([&] {
        auto size = model().controller()->currentSize();
        return size && terminal()->width() <= 420 && size->columns * size->cellWidthPixels <= unsigned(terminal()->width());
    }));
    const auto size = *model().controller()->currentSize();
    // In the interface's size a terminal row is no taller than a line of the interface's text, and
    // the pane holds some fifty columns (38 in the engine's own 13 points).
    EXPECT_LE(int(size.cellHeightPixels), QFontMetrics(QApplication::font()).height() + 2);
    EXPECT_GE(size.columns, 50) << size.columns << " columns in " << terminal()->width() << " px";
    type(QStringLiteral("echo web-7f9c5d6b8-x2x4q 1/1 Running 0 3d12h"));
    ASSERT_TRUE(waitForScreen(QStringLiteral("\nweb-7f9c5d6b8-x2x4q 1/1 Running 0 3d12h\n"))) << screen().toStdString();
    shot("narrow");
}

TEST_F(ExecTerminalViewTest, SelectingAnotherPodEndsTheFirstShell)
{
    open();
    ASSERT_TRUE(waitForScreen(QStringLiteral("$")));
    ASSERT_EQ(server.openExecSessions(), 1u);
    select(apiPod);
    EXPECT_TRUE(dorvane::test::waitUntil([&] { return model().isSelected(identity) && model().phase().kind == Kind::running; }));
    EXPECT_EQ(view->controls()->picker()->currentText(), QStringLiteral("server"));
    EXPECT_TRUE(dorvane::test::waitUntil([&] { return server.openExecSessions() == 1; }));
    bool apiShell = false;
    for (const auto& request : server.requests())
        apiShell = apiShell || request.path == "/api/v1/namespaces/default/pods/api/exec";
    EXPECT_TRUE(apiShell);
}

TEST_F(ExecTerminalViewTest, ShowsHowTheShellEndedAndOffersReconnect)
{
    open();
    ASSERT_TRUE(waitForScreen(QStringLiteral("$")));
    type(QStringLiteral("exit 3"));
    ASSERT_TRUE(dorvane::test::waitUntil([&] { return model().phase().kind == Kind::ended; }));
    EXPECT_EQ(bannerText(), QStringLiteral("Session ended \u2014 exit 3"));
    EXPECT_TRUE(view->banner()->isVisible());
    EXPECT_EQ(view->controls()->chip()->text(), QStringLiteral("Ended"));
    EXPECT_EQ(view->controls()->actionButton()->text(), QStringLiteral("Reconnect"));
    shot("ended-exit-3");

    QTest::keyClick(view, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(dorvane::test::waitUntil([&] { return model().phase().kind == Kind::running; }));
    EXPECT_TRUE(waitForScreen(QStringLiteral("$")));
    EXPECT_FALSE(screen().contains(QStringLiteral("exit 3"))) << "a fresh screen";
    EXPECT_FALSE(view->banner()->isVisible());
}

TEST_F(ExecTerminalViewTest, DisconnectEndsTheShellUntilReconnect)
{
    open();
    ASSERT_TRUE(waitForScreen(QStringLiteral("$")));
    QTest::mouseClick(view->controls()->actionButton(), Qt::LeftButton);
    EXPECT_EQ(model().phase().kind, Kind::idle);
    EXPECT_EQ(view->controls()->chip()->text(), QStringLiteral("Disconnected"));
    EXPECT_TRUE(dorvane::test::waitUntil([&] { return server.openExecSessions() == 0; }));
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(1);
    dorvane::test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(model().phase().kind, Kind::idle) << "a tab visit does not reconnect";
    shot("disconnected");
    QTest::mouseClick(view->controls()->actionButton(), Qt::LeftButton);
    EXPECT_TRUE(dorvane::test::waitUntil([&] { return model().phase().kind == Kind::running; }));
}

TEST_F(ExecTerminalViewTest, ChoosingAnotherContainerRestartsTheShellThere)
{
    open();
    ASSERT_TRUE(waitForScreen(QStringLiteral("$")));
    auto* picker = view->controls()->picker();
    picker->setCurrentIndex(1);
    Q_EMIT picker->activated(1);
    EXPECT_EQ(model().container(), "sidecar");
    ASSERT_TRUE(dorvane::test::waitUntil([&] { return model().phase().kind == Kind::running; }));
    EXPECT_EQ(picker->toolTip(), QStringLiteral("sidecar"));
    // The last exec request, not the last request: a watch may have been sent after it.
    const auto requests = server.requests();
    const auto exec = std::find_if(requests.rbegin(), requests.rend(),
                                   [](const auto& request) { return request.path.ends_with("/exec"); });
    ASSERT_NE(exec, requests.rend());
    EXPECT_EQ(exec->query.at("container"), "sidecar");
}

TEST_F(ExecTerminalViewTest, AForbiddenExecShowsTheServersStatusText)
{
    open("restricted");
    ASSERT_TRUE(dorvane::test::waitUntil([&] { return model().phase().kind == Kind::failed; }));
    EXPECT_TRUE(bannerText().startsWith(QStringLiteral("WebSocket upgrade declined: HTTP 403: ")));
    EXPECT_TRUE(bannerText().contains(QStringLiteral("is forbidden"))) << bannerText().toStdString();
    EXPECT_FALSE(bannerText().contains(QStringLiteral("{"))) << "the Status message, not its JSON";
    EXPECT_EQ(view->controls()->chip()->text(), QStringLiteral("Failed"));
    shot("forbidden");
}

TEST_F(ExecTerminalViewTest, ADroppedConnectionShowsItsTextAndReconnects)
{
    open();
    ASSERT_TRUE(waitForScreen(QStringLiteral("$")));
    ASSERT_EQ(server.killExecSessions(), 1u);
    ASSERT_TRUE(dorvane::test::waitUntil([&] {
        auto kind = model().phase().kind;
        return kind == Kind::failed || kind == Kind::ended;
    }));
    EXPECT_TRUE(view->banner()->isVisible());
    EXPECT_FALSE(bannerText().isEmpty());
    EXPECT_EQ(view->controls()->actionButton()->text(), QStringLiteral("Reconnect"));
    shot("dropped");
    QTest::mouseClick(view->controls()->actionButton(), Qt::LeftButton);
    EXPECT_TRUE(dorvane::test::waitUntil([&] { return model().phase().kind == Kind::running; }));
}

TEST_F(ExecTerminalViewTest, APodWithoutANamespaceIsRefusedAndNothingIsRequested)
{
    open("token", R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web","uid":"uid-web"},
        "spec":{"containers":[{"name":"app"}]}})");
    ASSERT_TRUE(dorvane::test::waitUntil([&] { return model().phase().kind == Kind::failed; }));
    EXPECT_EQ(bannerText().toStdString(), ExecTerminalModel::namespaceUnknownText);
    for (const auto& request : server.requests())
        EXPECT_EQ(request.path.find("/exec"), std::string::npos) << request.path;
}

} // namespace

TEST(ExecTerminalControlsTest, TheLabelledPickerElidesALongNameInItsMiddle)
{
    dorvane::test::uiApplication();
    dorvane::exec::ui::ExecTerminalControls controls({});
    const std::string name = "istio-proxy-sidecar-with-a-very-long-name-that-ends-in-metrics";
    controls.setContainers({"app", name}, name);
    controls.resize(360, 60);
    controls.show();
    auto* label = controls.findChild<QLabel*>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("Container"));
    EXPECT_EQ(label->buddy(), controls.picker());
    EXPECT_TRUE(label->isVisible());
    const QString shown = controls.picker()->shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("istio"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("trics"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_EQ(controls.picker()->toolTip().toStdString(), name);
    dorvane::test::saveScreenshot(&controls, QStringLiteral("exec"), QStringLiteral("controls-long-container"));
}
