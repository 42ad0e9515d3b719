// The Logs tab offscreen against the test API server: following, merging, options, find, the full
// line, copy and export, and the status strip through failures.
#include "Dorvane/logs/ui/LogView.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/logs/LogLineWrap.h"
#include "Dorvane/logs/LogSurfaceModel.h"
#include "Dorvane/logs/ui/LogFindBar.h"
#include "Dorvane/logs/ui/LogFullLineDialog.h"
#include "Dorvane/logs/ui/LogLineDelegate.h"
#include "Dorvane/logs/ui/LogLineItemModel.h"
#include "Dorvane/logs/ui/LogStatusStrip.h"
#include "Dorvane/logs/ui/LogSurface.h"
#include "tests/Dorvane/components/ui/Screenshots.h"
#include "tests/Dorvane/components/ui/UiSessionBench.h"

#include <boost/json.hpp>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>

using namespace dorvane;
using namespace dorvane::test;
using dorvane::logs::ui::LogSurface;
using dorvane::logs::ui::LogView;
namespace json = boost::json;

namespace {

// Finds a child by type and accessible name, passing over those hidden within the root. A hidden
// widget therefore gives null just like an absent one, which the tests use to check that a notice
// has gone.
template <typename T>
T* named(QWidget* root, const QString& name)
{
    for (auto* widget : root->findChildren<T*>())
        if (widget->accessibleName() == name && widget->isVisibleTo(root))
            return widget;
    return nullptr;
}

// Compares the full title and looks only at the menu's own entries, not inside submenus. Null if
// there is no such title.
QAction* action(QMenu* menu, const QString& title)
{
    for (auto* entry : menu->actions())
        if (entry->text() == title)
            return entry;
    return nullptr;
}

} // namespace

// Runs a real view against the test server. A test seeds the pod, sets the scripts, connects and
// then opens the view. The order matters, as open needs the session and the view starts its
// request on its own once shown.
class LogViewTest : public UiSessionBench {
protected:
    // Puts web-0 with two containers and an init container on the server. Only the status varies;
    // calling this again with another status moves the same pod on.
    void seedPod(json::object status = {{"phase", "Running"}})
    {
        server.seed(json::object{
            {"apiVersion", "v1"},
            {"kind", "Pod"},
            {"metadata", {{"name", "web-0"}, {"namespace", "default"}}},
            {"spec",
             {{"nodeName", "node-1"},
              {"containers", json::array{json::object{{"name", "app"}, {"image", "shop:1"}},
                                         json::object{{"name", "sidecar"}, {"image", "proxy:2"}}}},
              {"initContainers", json::array{json::object{{"name", "init"}, {"image", "busybox"}}}}}},
            {"status", status}});
    }
    // The script is handed over by value, so changing a test's own copy later has no effect until
    // it is passed in again. It then serves the requests that follow.
    void script(const std::string& container, kubetest::LogScript logScript)
    {
        server.setLogScript("default", "web-0", container, std::move(logScript));
    }
    // Creates the view on the connected session, replacing one from before. The container names
    // are passed in directly and match those of the seeded pod, with app first and so chosen at
    // the start.
    void open()
    {
        view = std::make_unique<LogView>(*session, "web-0", "default",
                                         std::vector<std::string>{"app", "sidecar", "init"});
        applyAppearance(view.get(), Appearance::light);
        view->resize(900, 620);
        view->show();
        // Stands in for the save dialog, which would otherwise wait for a person: it notes the
        // proposed name and answers with the path the test has set.
        surface()->setSaveLocationChooser([this](QWidget*, const QString& proposed) {
            proposedName = proposed;
            return saveTo;
        });
    }
    LogSurface* surface() const { return view->surface(); }
    // "All containers", the first entry of the container menu: one merge of every container.
    void chooseAllContainers()
    {
        auto* picker = named<QComboBox>(surface(), QStringLiteral("Container"));
        // A failed assertion here leaves only this helper and not the test that called it.
        ASSERT_TRUE(picker);
        ASSERT_EQ(picker->itemText(0), QStringLiteral("All containers"));
        picker->setCurrentIndex(0);
        // Setting the index from code does not emit activated, which Qt keeps for choices made by
        // the user, so it is emitted by hand.
        Q_EMIT picker->activated(0);
    }
    int rows() const { return surface()->lineModel()->rowCount(); }
    // Reads the text as the list displays it, so a long line comes back as its preview and a
    // merged one with its container prefix.
    QString row(int index) const
    {
        return surface()->lineModel()->data(surface()->lineModel()->index(index), Qt::DisplayRole).toString();
    }
    QStringList allRows() const
    {
        QStringList out;
        for (int i = 0; i < rows(); ++i)
            out << row(i);
        return out;
    }
    // Gives an empty string while the label is missing or hidden, so a wait on a status simply
    // goes on instead of crashing.
    QString mainStatus() const
    {
        auto* label = named<QLabel>(surface()->statusStrip(), QStringLiteral("Log connection state"));
        return label ? label->text() : QString();
    }
    // Picks the log requests out of everything the session has sent. The server's record is not
    // cleared between steps, so the counts cover the whole test.
    std::vector<kubetest::RecordedRequest> logRequests() const
    {
        std::vector<kubetest::RecordedRequest> out;
        for (const auto& request : server.requests())
            if (request.path == "/api/v1/namespaces/default/pods/web-0/log")
                out.push_back(request);
        return out;
    }
    // An empty path means that the picture was not saved.
    void shot(const char* name) { EXPECT_FALSE(saveScreenshot(view.get(), QStringLiteral("logs"), name).isEmpty()); }

    std::unique_ptr<LogView> view;
    // The answer of the chooser above, to be set before Save is triggered.
    QString saveTo;
    QString proposedName;
};

TEST_F(LogViewTest, FollowsThePodWhileTheServerWritesAndMergesContainers)
{
    seedPod();
    kubetest::LogScript app;
    for (int i = 1; i <= 60; ++i)
        app.lines.push_back(i % 7 == 0 ? "level=ERROR msg=\"payment declined\" order=" + std::to_string(i)
                                       : i % 5 == 0 ? "level=WARN msg=\"slow upstream\" ms=" + std::to_string(100 * i)
                                                    : "level=info msg=\"GET /api/orders\" status=200 n=" + std::to_string(i));
    // After the first 60 lines come 400 more, 10 ms apart: about four seconds in which the view
    // can be watched while it grows. The connection then stays open, so the status does not turn
    // to ended.
    app.tickLines = 400;
    app.tickEvery = std::chrono::milliseconds(10);
    app.keepOpen = true;
    script("app", app);
    kubetest::LogScript sidecar;
    sidecar.lines = {"proxy ready", "upstream connected"};
    sidecar.tickLines = 400;
    sidecar.tickEvery = std::chrono::milliseconds(25);
    sidecar.tickText = [](std::size_t n) { return "proxy heartbeat " + std::to_string(n); };
    sidecar.keepOpen = true;
    script("sidecar", sidecar);
    connect();
    open();

    // More than the 60 lines written at the start, so at least 20 of these arrived while
    // following.
    ASSERT_TRUE(waitUntil([&] { return rows() >= 80; }));
    EXPECT_EQ(row(0), QStringLiteral("level=info msg=\"GET /api/orders\" status=200 n=1"));
    EXPECT_EQ(mainStatus(), QStringLiteral("Connected \u00B7 Waiting for new lines"));
    auto requests = logRequests();
    // Only the chosen container is streamed, although the sidecar has a script ready too.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rawQuery, "container=app&follow=true&tailLines=1000");
    // Following: the newest line is at the bottom, and stays there as lines come.
    const int seen = rows();
    ASSERT_TRUE(waitUntil([&] { return rows() > seen + 20; }));
    QApplication::processEvents();
    auto* bar = surface()->lineList()->verticalScrollBar();
    // Every new line moves the end of the range, so the test waits for the bar to meet it rather
    // than reading both once.
    ASSERT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }, 3000));
    shot("follow");

    // Scrolling up stops following and keeps the place while lines keep coming.
    bar->setValue(bar->maximum() / 3);
    // One notch upwards, 120 in Qt's units, sent to the viewport as a real wheel would. The bar
    // was moved to a third first, so there are rows both above and below.
    QWheelEvent wheel(QPointF(50, 50), surface()->lineList()->viewport()->mapToGlobal(QPointF(50, 50)), {}, {0, 120},
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(surface()->lineList()->viewport(), &wheel);
    EXPECT_FALSE(surface()->model()->buffer()->following());
    // The row at the upper edge marks the reader's place. Its text is compared later, not its
    // number.
    const auto top = surface()->lineList()->indexAt(QPoint(4, 1)).row();
    const QString topText = row(top);
    const int before = rows();
    ASSERT_TRUE(waitUntil([&] { return rows() > before + 10; }));
    pump(50);
    EXPECT_EQ(row(surface()->lineList()->indexAt(QPoint(4, 1)).row()), topText);
    // The bar has not followed the new lines to the end.
    EXPECT_LT(bar->value(), bar->maximum());
    auto* unread = named<QLabel>(surface()->statusStrip(), QStringLiteral("Unread lines"));
    ASSERT_TRUE(unread);
    // Only the ending is compared, because the number keeps growing while the server writes.
    EXPECT_TRUE(unread->text().endsWith(QStringLiteral(" unread lines")));
    shot("scrolled-up");
    QTest::mouseClick(named<QPushButton>(surface()->statusStrip(), QStringLiteral("Jump to latest")), Qt::LeftButton);
    EXPECT_TRUE(surface()->model()->buffer()->following());

    // All containers: one merge, each line under its container's name.
    chooseAllContainers();
    // Several lines from both containers must be present, which shows that both streams feed the
    // one list. The prefix belongs to the merged view: row 0 had none while app was shown alone.
    ASSERT_TRUE(waitUntil([&] {
        const auto all = allRows();
        return all.filter(QStringLiteral("[sidecar] proxy heartbeat")).size() > 3 &&
               all.filter(QStringLiteral("[app] ")).size() > 3;
    }));
    // The init container has no script and still gets its own request.
    EXPECT_EQ(logRequests().size(), 4u); // app, then app, init and sidecar
    shot("all-containers");
}

// Each option changes the stream and starts the capture again, and the choices add up: the last
// request has to carry all three.
TEST_F(LogViewTest, OptionsPreviousInstanceSinceAndTimestamps)
{
    // The terminated last state is what gives the container a previous instance, next to the one
    // now running.
    seedPod(json::object{{"phase", "Running"},
                         {"containerStatuses",
                          json::array{json::object{{"name", "app"},
                                                   {"state", {{"running", json::object{}}}},
                                                   {"lastState", {{"terminated", {{"exitCode", 137}}}}}}}}});
    kubetest::LogScript app;
    app.lines = {"current instance line"};
    app.previous = std::vector<std::string>{"starting", "FATAL out of memory"};
    script("app", app);
    connect();
    open();
    ASSERT_TRUE(waitUntil([&] { return rows() == 1; }));

    action(surface()->sinceMenu(), QStringLiteral("Last 5 minutes"))->trigger();
    EXPECT_EQ(named<QToolButton>(surface(), QStringLiteral("Since"))->text(), QStringLiteral("5m"));
    action(surface()->optionsMenu(), QStringLiteral("Timestamps"))->trigger();
    action(surface()->optionsMenu(), QStringLiteral("Previous instance"))->trigger();
    // The status is awaited together with the rows, since two rows alone do not show that the
    // snapshot is complete.
    ASSERT_TRUE(waitUntil([&] { return rows() == 2 && mainStatus() == QStringLiteral("Previous-instance snapshot complete"); }));
    // With timestamps on, the time stands before the text, so only the end of the row can be
    // compared.
    EXPECT_TRUE(row(1).endsWith(QStringLiteral(" FATAL out of memory")));
    // Only the last request is checked, since each option before it may have sent one too. Five
    // minutes are 300 seconds, and a previous instance is read without follow.
    EXPECT_EQ(logRequests().back().rawQuery, "container=app&previous=true&sinceSeconds=300&tailLines=1000&timestamps=true");
    EXPECT_TRUE(named<QLabel>(surface(), QStringLiteral("Previous instance notice")));
    // A finished snapshot has no connection to close, so there is nothing to pause.
    EXPECT_FALSE(named<QToolButton>(surface(), QStringLiteral("Pause"))->isEnabled());
    shot("previous-instance");

    // No previous instance: the snapshot has no lines.
    app.previous = std::vector<std::string>{};
    script("app", app);
    // The new script changes nothing on screen by itself, as the old snapshot is complete; only a
    // reload asks the server again.
    action(surface()->optionsMenu(), QStringLiteral("Reload Latest Tail"))->trigger();
    ASSERT_TRUE(waitUntil([&] {
        return mainStatus() == QStringLiteral("Previous instance has no logs. Try the current instance in Log options.");
    }));
}

// The script does not keep its connection open, so the capture is complete and still: match
// counts, copied text and the saved file can all be compared exactly.
TEST_F(LogViewTest, FindFullLineCopyAndExport)
{
    seedPod();
    kubetest::LogScript app;
    app.lines = {"ready", "ERROR first failure", "ok", "ERROR second failure", "ok again"};
    // Adds a sixth line of 10,000 characters, long enough to be shown as a preview.
    app.longLineBytes = 10000;
    script("app", app);
    connect();
    open();
    ASSERT_TRUE(waitUntil([&] { return rows() == 6 && mainStatus() == QStringLiteral("Log connection ended"); }));

    surface()->setFocus();
    QTest::keyClick(surface(), Qt::Key_F, Qt::ControlModifier);
    auto* field = surface()->findBar()->field();
    ASSERT_TRUE(surface()->findBar()->isVisible());
    // Typed in lower case and still matching the two ERROR lines: find ignores case.
    QTest::keyClicks(field, QStringLiteral("error"));
    EXPECT_EQ(named<QLabel>(surface()->findBar(), QStringLiteral("Matching lines"))->text(),
              QStringLiteral("2 matching lines"));
    EXPECT_EQ(surface()->model()->buffer()->selectedMatch(), surface()->model()->buffer()->matches().front());
    // With two matches, the first step goes from the first to the last, the next one wraps round
    // to the first, and a step back from there wraps to the last.
    QTest::keyClick(surface(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(surface()->model()->buffer()->selectedMatch(), surface()->model()->buffer()->matches().back());
    QTest::keyClick(surface(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(surface()->model()->buffer()->selectedMatch(), surface()->model()->buffer()->matches().front());
    QTest::keyClick(surface(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(surface()->model()->buffer()->selectedMatch(), surface()->model()->buffer()->matches().back());
    pump(50);
    shot("find");
    // The keys are added to what the field already holds, so the query is now "errorzzz" and
    // matches nothing.
    QTest::keyClicks(field, QStringLiteral("zzz"));
    EXPECT_EQ(named<QLabel>(surface()->findBar(), QStringLiteral("Matching lines"))->text(),
              QStringLiteral("0 matching lines"));
    EXPECT_FALSE(named<QToolButton>(surface()->findBar(), QStringLiteral("Next match"))->isEnabled());
    QTest::mouseClick(named<QToolButton>(surface()->findBar(), QStringLiteral("Close Find")), Qt::LeftButton);
    EXPECT_FALSE(surface()->findBar()->isVisible());

    // The long line shows its preview; the sheet shows all of it.
    EXPECT_TRUE(row(5).endsWith(QStringLiteral("\u2026")));
    // The 2,048 characters of the preview and the ellipsis.
    EXPECT_EQ(row(5).size(), 2049);
    surface()->showFullLine(5);
    ASSERT_TRUE(waitUntil([&] { return surface()->fullLineDialog() != nullptr; }));
    auto* sheet = surface()->fullLineDialog();
    EXPECT_EQ(sheet->textView()->toPlainText().size(), 10000);
    // Opening the sheet stops following, so the list does not run on while a line is being read.
    EXPECT_FALSE(surface()->model()->buffer()->following());
    EXPECT_FALSE(saveScreenshot(sheet, QStringLiteral("logs"), QStringLiteral("full-line")).isEmpty());
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !surface()->model()->inspecting(); }));

    // Copy, then save; a failing save offers Retry of the same snapshot.
    action(surface()->optionsMenu(), QStringLiteral("Copy Retained Logs"))->trigger();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(QStringLiteral("ready\nERROR first failure\n")));
    EXPECT_TRUE(copied.endsWith(QString(10000, QLatin1Char('x')) + QStringLiteral("\n")));
    surface()->copyLine(1);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ERROR first failure\n"));

    // A plain file where the folder should be makes the save fail whatever rights the test runs
    // with.
    const auto blocked = folder / "not-a-folder";
    std::ofstream(blocked) << "a file where a folder should be";
    saveTo = QString::fromStdString((blocked / "web-0.log").string());
    action(surface()->optionsMenu(), QStringLiteral("Save"))->trigger();
    // The chooser runs within the trigger, so the proposed name can be checked at once, while the
    // failure itself has to be awaited.
    EXPECT_TRUE(proposedName.startsWith(QStringLiteral("web-0_app_")));
    EXPECT_TRUE(proposedName.endsWith(QStringLiteral(".log")));
    ASSERT_TRUE(waitUntil([&] { return named<QLabel>(surface(), QStringLiteral("Save failure")) != nullptr; }));
    EXPECT_TRUE(named<QLabel>(surface(), QStringLiteral("Save failure"))
                    ->text()
                    .startsWith(QStringLiteral("Save failed for web-0.log: ")));
    shot("save-failed");
    // With the file out of the way the folder can be made. The test does not create it, so the
    // writer must do so during the retry.
    std::filesystem::remove(blocked);
    QTest::mouseClick(named<QPushButton>(surface(), QStringLiteral("Retry")), Qt::LeftButton);
    // The file may be there before the model has finished with it, so both are awaited before
    // reading.
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(blocked / "web-0.log") && !surface()->model()->exporter()->saving(); }));
    std::ifstream written(blocked / "web-0.log");
    std::string text((std::istreambuf_iterator<char>(written)), {});
    // The retry wrote the same text that was copied earlier, long line included.
    EXPECT_EQ(QString::fromStdString(text), copied);
    EXPECT_FALSE(named<QLabel>(surface(), QStringLiteral("Save failure")));
}

// A stream that breaks off counts as failed and not as ended, and it keeps its lines. A reload
// then replaces them, and a pause keeps them.
TEST_F(LogViewTest, TheStripThroughADroppedStreamAndItsReload)
{
    seedPod();
    kubetest::LogScript app;
    app.lines = {"line 1", "line 2", "line 3"};
    app.tickLines = 3;
    app.dropAtEnd = true;
    script("app", app);
    connect();
    open();
    ASSERT_TRUE(waitUntil([&] { return mainStatus() == QStringLiteral("Log connection failed"); }));
    // Three lines at the start and three ticks; all that arrived before the drop remain.
    EXPECT_EQ(rows(), 6);
    EXPECT_TRUE(named<QPushButton>(surface()->statusStrip(), QStringLiteral("Reload latest tail after a failure")));
    QTest::mouseClick(named<QToolButton>(surface()->statusStrip(), QStringLiteral("History and connection details")),
                      Qt::LeftButton);
    pump(50);
    shot("dropped");

    // The next answer holds one line more than the first capture and stays open. Added to the old
    // six rows it would make 13, so waiting for exactly 7 shows that they were replaced.
    app.dropAtEnd = false;
    app.keepOpen = true;
    app.tickLines = 0;
    app.lines = {"line 1", "line 2", "line 3", "tick 1", "tick 2", "tick 3", "line 7"};
    script("app", app);
    QTest::mouseClick(named<QPushButton>(surface()->statusStrip(), QStringLiteral("Reload latest tail after a failure")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return rows() == 7 && mainStatus() == QStringLiteral("Connected \u00B7 Waiting for new lines"); }));
    // The fresh tail replaced the capture: nothing appears twice.
    const auto all = allRows();
    // A set holds each text once, so equal sizes mean that no row is repeated.
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size());
    EXPECT_EQ(all.last(), QStringLiteral("line 7"));
    pump(50);
    shot("resumed");

    // Pause closes the connection and keeps the capture; no request is sent while paused.
    const auto sent = logRequests().size();
    QTest::mouseClick(named<QToolButton>(surface(), QStringLiteral("Pause")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return mainStatus() == QStringLiteral("Paused \u00B7 Connections closed"); }));
    EXPECT_EQ(rows(), 7);
    // Leaves time for a reconnect that should not happen.
    pump(300);
    EXPECT_EQ(logRequests().size(), sent);
    // The same control now goes by another name, because while paused it reloads.
    EXPECT_TRUE(named<QToolButton>(surface(), QStringLiteral("Reload latest tail")));
}

// Two refusals by the server, one for the state of the container and one for missing rights. Both
// show the same main status, and the reason stands in the detail lines.
TEST_F(LogViewTest, AContainerNotStartedAndARefusal)
{
    // A waiting container has no log to read. No script is set, and the request is answered with
    // HTTP 400 and the waiting reason.
    seedPod(json::object{{"phase", "Pending"},
                         {"containerStatuses",
                          json::array{json::object{{"name", "app"},
                                                   {"state", {{"waiting", {{"reason", "ContainerCreating"}}}}}}}}});
    connect();
    open();
    ASSERT_TRUE(waitUntil([&] { return mainStatus() == QStringLiteral("Log connection failed"); }));
    QTest::mouseClick(named<QToolButton>(surface()->statusStrip(), QStringLiteral("History and connection details")),
                      Qt::LeftButton);
    pump(50);
    bool listed = false;
    // The detail lines are found by their text. Labels hidden within the surface do not count, so
    // the details must really be open.
    for (auto* label : surface()->statusStrip()->findChildren<QLabel*>())
        listed = listed || (label->isVisibleTo(surface()) && label->text().startsWith(QStringLiteral("app: HTTP 400: ")) &&
                            label->text().contains(QStringLiteral("is waiting to start: ContainerCreating")));
    EXPECT_TRUE(listed);
    shot("not-started");

    // The pod is running again, so the next refusal can only come from the rules.
    seedPod();
    // Reading pods is allowed, but logs are the separate resource pods/log, which Kubernetes
    // access rules do not include in pods. The second rule lets the session go on asking what it
    // may do.
    server.setRules(server.credentials().tokenUser,
                    {kubetest::AccessRule{{"get", "list", "watch"}, {"*"}, {"pods", "namespaces"}, {}, {}},
                     kubetest::AccessRule{{"*"}, {"*"}, {"selfsubjectrulesreviews", "selfsubjectaccessreviews"}, {}, {}}});
    surface()->model()->reloadLatestTail();
    // The details opened earlier are still showing, so the new reason appears there without
    // another click.
    ASSERT_TRUE(waitUntil([&] {
        for (auto* label : surface()->statusStrip()->findChildren<QLabel*>())
            if (label->isVisibleTo(surface()) && label->text().startsWith(QStringLiteral("app: HTTP 403: ")))
                return true;
        return false;
    }));
    EXPECT_EQ(mainStatus(), QStringLiteral("Log connection failed"));
    shot("forbidden");
}

// One view is taken through four widths to check the find bar, and the last and narrowest is then
// used to check wrapping.
TEST_F(LogViewTest, ANarrowViewKeepsTheFindBarToOneRowAndWrapsLinesBetweenWords)
{
    seedPod();
    kubetest::LogScript app;
    // Two lines of ordinary words, and one token of 156 characters without a space, which is
    // longer than a narrow row.
    app.lines = {"GET /api/v1/namespaces/shop/orders served in 29 ms by replica web-0 after 3 retries",
                 "ERROR payment declined for order 1042: card expired, customer notified by mail",
                 "token=" + std::string(150, 'a')};
    script("app", app);
    connect();
    open();
    ASSERT_TRUE(waitUntil([&] { return rows() == 3; }));
    surface()->setFocus();
    QTest::keyClick(surface(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(surface()->findBar()->field(), QStringLiteral("order"));

    auto* bar = surface()->findBar();
    const QString controls[] = {QStringLiteral("Find in retained logs"), QStringLiteral("Previous match"),
                                QStringLiteral("Next match"), QStringLiteral("Matching lines"),
                                QStringLiteral("Close Find")};
    for (int width : {900, 640, 460, 380}) {
        SCOPED_TRACE(width);
        view->resize(width, 620);
        // The width reaches the bar through the window and the layouts above it, a turn of the loop
        // each; the bar's own row follows once it has its width.
        ASSERT_TRUE(waitUntil([&] { return bar->width() <= width; })) << bar->width();
        // Carries out the layout requests still waiting, so the positions read below belong to
        // this width.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        std::optional<int> middle;
        // The right edge of the control before. Each one must begin at or after it, so an overlap
        // or a wrong order fails.
        int right = 0;
        for (const auto& name : controls) {
            auto* widget = named<QWidget>(bar, name);
            ASSERT_TRUE(widget) << name.toStdString();
            const QRect box(widget->mapTo(bar, QPoint(0, 0)), widget->size());
            // One row: every control on the same line, left to right, none past the bar's edge.
            if (!middle)
                middle = box.center().y();
            // The controls differ in height, so their centres may be a pixel or two apart on the
            // same row.
            EXPECT_NEAR(box.center().y(), *middle, 2) << name.toStdString();
            EXPECT_GE(box.left(), right) << name.toStdString();
            EXPECT_LE(box.right(), bar->width()) << name.toStdString();
            right = box.right();
        }
        auto* next = named<QToolButton>(bar, QStringLiteral("Next match"));
        // The title stays in the tooltip at every width, so a button reduced to its symbol still
        // says what it does.
        EXPECT_EQ(next->toolTip(), QStringLiteral("Next match"));
        // Titles where they fit, symbols alone where they do not.
        if (width == 900) {
            EXPECT_EQ(next->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        } else if (width <= 460) {
            EXPECT_EQ(next->toolButtonStyle(), Qt::ToolButtonIconOnly);
        }
        if (width == 380)
            shot("find-narrow");
    }

    // Rows break between words: every row of the first line starts a word and ends at a space.
    auto* list = surface()->lineList();
    // How many characters fit in a row: the viewport less the padding on both sides, divided by
    // the width of one character and rounded down. One width is enough because the font is
    // monospaced. The view is still 380 wide from the last turn of the loop.
    const auto columns = std::size_t((list->viewport()->width() - 2 * logs::ui::LogLineDelegate::horizontalPadding) /
                                     QFontMetricsF(components::ui::DesignTokens::calloutMono()).horizontalAdvance('M'));
    const std::string first = app.lines[0];
    // The offsets at which the rows begin. The first one starts the line itself, so the loop below
    // begins at 1 and looks at the character before each break.
    const auto starts = logs::wrappedRowStarts(first, columns);
    ASSERT_GE(starts.size(), 2u);
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_EQ(first[starts[i] - 1], ' ') << first.substr(starts[i]);
    // Rounded up to whole pixels. The height of an item must be this times its rows, which ties
    // what the list lays out to the wrapping function.
    const int lineHeight = int(std::ceil(QFontMetricsF(components::ui::DesignTokens::calloutMono()).lineSpacing()));
    EXPECT_EQ(list->visualRect(surface()->lineModel()->index(0)).height(), lineHeight * int(starts.size()));
    // A word longer than a row is the one place a row breaks inside a word.
    const auto tokenRows = logs::wrappedRowStarts(app.lines[2], columns).size();
    EXPECT_EQ(list->visualRect(surface()->lineModel()->index(2)).height(), lineHeight * int(tokenRows));
    // Without a space to break at, the token still has to continue on a second row and not run
    // past the edge.
    EXPECT_GE(tokenRows, 2u);
    shot("wrapped-narrow");
}

// The capture is shared with stream readers that are in the middle of their work when the view
// goes. They must let go of it and close their connections, and the session must remain usable.
TEST_F(LogViewTest, ClosingTheViewWhileItsStreamsRunStopsThemAndFreesTheCapture)
{
    seedPod();
    for (const char* name : {"app", "sidecar"}) {
        kubetest::LogScript fast;
        // A million lines at one a millisecond last over a quarter of an hour, so neither stream
        // can end by itself during the test.
        fast.tickLines = 1'000'000;
        fast.tickEvery = std::chrono::milliseconds(1);
        // The name is captured by value, because the function is called long after this turn of
        // the loop.
        fast.tickText = [name](std::size_t n) { return std::string(name) + " busy line " + std::to_string(n); };
        fast.keepOpen = true;
        script(name, fast);
    }
    connect();
    open();
    chooseAllContainers();
    // Lines from both containers show that both connections are at work before the view is closed.
    ASSERT_TRUE(waitUntil([&] {
        const auto all = allRows();
        return all.filter(QStringLiteral("[app] app busy line")).size() > 100 &&
               all.filter(QStringLiteral("[sidecar] sidecar busy line")).size() > 100;
    }));
    // A weak reference does not keep the capture alive, so its expiry shows that the last owner
    // has let go.
    std::weak_ptr<logs::LogBufferModel> capture = surface()->model()->buffer();
    // The session may hold connections of its own, so the count is compared with this one and not
    // with zero.
    const auto streaming = server.openConnections();
    ASSERT_GE(streaming, 2u);

    // Closed while both readers are busy: both connections go with it.
    view.reset();
    // The readers let go in their own time, hence a wait with a generous limit instead of a check
    // straight after the reset.
    ASSERT_TRUE(waitUntil([&] { return capture.expired(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return server.openConnections() <= streaming - 2; }, 10000));

    // The stream loops carry on: a new view of the same session follows again.
    open();
    // The new view starts on app alone, so its rows have no container prefix and only the common
    // part of the text is looked for.
    ASSERT_TRUE(waitUntil([&] { return allRows().filter(QStringLiteral("busy line")).size() > 100; }));
}
