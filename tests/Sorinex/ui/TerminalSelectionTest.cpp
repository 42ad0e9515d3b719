// Selecting and copying in the real terminal view, offscreen: mouse events through the window as
// the window system delivers them, the copy and paste keys, the context menu and the clipboard.
#include "SorinexUiTestSupport.h"

#include "Sorinex/ui/SorinexRuntime.h"
#include "Sorinex/ui/SorinexTerminalView.h"
#include "Sorinex/ui/SurfaceContainerView.h"
#include "Sorinex/ui/SurfacePainter.h"
#include "tests/Dorvane/components/ui/Screenshots.h"

#include <QClipboard>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace sorinex {
namespace {

using namespace sorinex::testing;

struct TerminalSelectionTest : ::testing::Test {
    void SetUp() override
    {
        controller = SorinexTerminalController::create(mainExecutor());
        controller->onTransportWrite = [this](std::string_view bytes) { written += bytes; };
        view = std::make_unique<SorinexTerminalView>(controller, true, SorinexTerminalAppearance::defaultAppearance());
        view->resize(640, 400);
        view->show();
        view->activateWindow();
        ASSERT_TRUE(runUntil([&] { return surfaceView()->isIOReady() && surfaceView()->hasFocus(); }));
        controller->processRemoteOutput("$ kubectl get pods\r\n"
                                        "NAME                   READY   STATUS\r\n"
                                        "web-7f9c5d6b8-x2x4q    1/1     Running\r\n"
                                        "api-5b7c9d8f7-k9lmn    0/1     CrashLoopBackOff\r\n"
                                        "$ ");
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        closeMenus();
        view.reset();
    }

    SurfaceContainerView* surfaceView() const { return view->surfaceView(); }
    engine::EngineSurface& surface() const { return *surfaceView()->surface(); }
    QWindow* window() const { return view->windowHandle(); }

    // The window point over a cell, on its left half (or its right).
    QPoint at(int column, int row, bool rightHalf = false) const
    {
        auto size = surface().size();
        double scale = surfaceView()->devicePixelRatioF();
        double width = size.cellWidthPixels / scale, height = size.cellHeightPixels / scale;
        QPointF inside((column + (rightHalf ? 0.75 : 0.25)) * width, (row + 0.5) * height);
        return surfaceView()->mapTo(view.get(), inside.toPoint());
    }

    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {})
    {
        QTest::mousePress(window(), Qt::LeftButton, mods, from);
        QTest::mouseMove(window(), (from + to) / 2);
        QTest::mouseMove(window(), to);
        QTest::mouseRelease(window(), Qt::LeftButton, mods, to);
    }

    QMenu* openMenu(QPoint point)
    {
        closeMenus();
        QTest::mouseClick(window(), Qt::RightButton, {}, point);
        runUntil([&] { return menu() && menu()->isVisible(); }, 5000);
        return menu();
    }
    QMenu* menu() const { return surfaceView()->findChild<QMenu*>(); }
    void closeMenus()
    {
        for (auto* open : surfaceView()->findChildren<QMenu*>())
            delete open;
    }
    static QAction* action(QMenu* menu, const QString& text)
    {
        for (auto* item : menu->actions()) {
            if (item->text() == text)
                return item;
        }
        return nullptr;
    }

    std::shared_ptr<SorinexTerminalController> controller;
    std::unique_ptr<SorinexTerminalView> view;
    std::string written;
};

TEST_F(TerminalSelectionTest, ADragSelectsAndControlShiftCCopiesWithoutTellingTheProgram)
{
    drag(at(0, 2), at(6, 3, true));
    EXPECT_EQ(surface().selectedText(), "web-7f9c5d6b8-x2x4q    1/1     Running\napi-5b7");
    EXPECT_TRUE(surface().isSelected({3, 2}));

    QTest::keyClick(window(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "web-7f9c5d6b8-x2x4q    1/1     Running\napi-5b7");
    runFor(50);
    EXPECT_EQ(written, "");

    // Without a selection the keys still send nothing, and the clipboard keeps its text.
    QTest::mouseClick(window(), Qt::LeftButton, {}, at(10, 5));
    EXPECT_FALSE(surface().selectedText());
    QTest::keyClick(window(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    runFor(50);
    EXPECT_EQ(written, "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "web-7f9c5d6b8-x2x4q    1/1     Running\napi-5b7");
    // Control-C alone is still the program's.
    QTest::keyClick(window(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(runUntil([&] { return !written.empty(); }));
    EXPECT_EQ(written, "\x03");
}

TEST_F(TerminalSelectionTest, DoubleAndTripleClicksSelectAWordAndALine)
{
    QTest::mouseDClick(window(), Qt::LeftButton, {}, at(8, 3));
    EXPECT_EQ(surface().selectedText(), "api-5b7c9d8f7-k9lmn");
    // A third press soon after the double click, as a user's triple click comes.
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval - 100;
    QTest::mouseClick(window(), Qt::LeftButton, {}, at(8, 3));
    EXPECT_EQ(surface().selectedText(), "api-5b7c9d8f7-k9lmn    0/1     CrashLoopBackOff");

    // A Shift-click extends what is selected.
    QTest::mouseClick(window(), Qt::LeftButton, {}, at(0, 1));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::ShiftModifier, at(3, 1, true));
    EXPECT_EQ(surface().selectedText(), "NAME");
}

TEST_F(TerminalSelectionTest, TheProgramGetsTheMouseWhileItAsksAndShiftTakesItBack)
{
    controller->processRemoteOutput("\x1b[?1000h\x1b[?1006h");
    drag(at(0, 2), at(6, 2));
    EXPECT_FALSE(surface().selectedText());
    ASSERT_TRUE(runUntil([&] { return written.size() >= 2 * std::string("\x1b[<0;1;3M").size(); }));
    EXPECT_EQ(written, "\x1b[<0;1;3M\x1b[<0;7;3m");

    written.clear();
    drag(at(0, 2), at(2, 2, true), Qt::ShiftModifier);
    EXPECT_EQ(surface().selectedText(), "web");
    // A right click is the program's too, and opens no menu.
    QTest::mouseClick(window(), Qt::RightButton, {}, at(1, 1));
    runFor(100);
    EXPECT_FALSE(menu());
    EXPECT_EQ(written, "\x1b[<2;2;2M\x1b[<2;2;2m");
}

TEST_F(TerminalSelectionTest, TheContextMenuCopiesPastesAndSelectsAll)
{
    auto* menu = openMenu(at(5, 5));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(action(menu, "Copy"));
    ASSERT_TRUE(action(menu, "Paste"));
    ASSERT_TRUE(action(menu, "Select All"));
    EXPECT_FALSE(action(menu, "Copy")->isEnabled()) << "nothing selected yet";
    EXPECT_FALSE(action(menu, "Paste")->isEnabled()) << "nothing to paste yet";
    action(menu, "Select All")->trigger();
    closeMenus();
    EXPECT_EQ(surface().selectedText(), "$ kubectl get pods\n"
                                        "NAME                   READY   STATUS\n"
                                        "web-7f9c5d6b8-x2x4q    1/1     Running\n"
                                        "api-5b7c9d8f7-k9lmn    0/1     CrashLoopBackOff\n"
                                        "$");

    drag(at(0, 1), at(3, 1, true));
    menu = openMenu(at(5, 5));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(action(menu, "Copy")->isEnabled());
    action(menu, "Copy")->trigger();
    closeMenus();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "NAME");
    EXPECT_EQ(surface().selectedText(), "NAME") << "opening the menu keeps the selection";

    // Paste asks first for text that would run commands, as the paste keys do.
    auto& runtime = SorinexRuntime::shared();
    auto saved = runtime.pasteConfirmer;
    std::vector<QString> asked;
    runtime.pasteConfirmer = [&](QWidget*, const QString& text) {
        asked.push_back(text);
        return true;
    };
    QGuiApplication::clipboard()->setText("echo one\necho two");
    menu = openMenu(at(5, 5));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(action(menu, "Paste")->isEnabled());
    action(menu, "Paste")->trigger();
    closeMenus();
    ASSERT_TRUE(runUntil([&] { return !written.empty(); }));
    EXPECT_EQ(asked, std::vector<QString>{"echo one\necho two"});
    EXPECT_EQ(written, "echo one\recho two");
    runtime.pasteConfirmer = saved;
}

TEST_F(TerminalSelectionTest, SelectingSetsThePrimarySelectionWhereThePlatformHasOne)
{
    auto* clipboard = QGuiApplication::clipboard();
    drag(at(0, 1), at(3, 1, true));
    ASSERT_EQ(surface().selectedText(), "NAME");
    if (!clipboard->supportsSelection()) {
        // This platform has none: the clipboard stays as it was, and the middle button pastes nothing.
        EXPECT_EQ(clipboard->text(), "");
        QTest::mouseClick(window(), Qt::MiddleButton, {}, at(2, 5));
        runFor(100);
        EXPECT_EQ(written, "");
        return;
    }
    EXPECT_EQ(clipboard->text(QClipboard::Selection), "NAME");
    EXPECT_EQ(clipboard->text(), "") << "selecting alone leaves the clipboard";
    clipboard->setText("ls -l", QClipboard::Selection);
    QTest::mouseClick(window(), Qt::MiddleButton, {}, at(2, 5));
    ASSERT_TRUE(runUntil([&] { return !written.empty(); }));
    EXPECT_EQ(written, "ls -l");
}

TEST_F(TerminalSelectionTest, TheSelectionShowsHighlightedAndOutputOverItEndsIt)
{
    drag(at(0, 2), at(18, 2, true));
    ASSERT_EQ(surface().selectedText(), "web-7f9c5d6b8-x2x4q");
    runFor(50);
    auto image = surfaceView()->grab().toImage();
    auto pixelAt = [&](int column, int row) {
        // Just inside the cell's top left corner, clear of its glyph.
        auto size = surface().size();
        return image.pixelColor(column * int(size.cellWidthPixels) + 1, row * int(size.cellHeightPixels) + 1);
    };
    auto foreground = toQColor(surface().foregroundColor());
    auto background = toQColor(surface().backgroundColor());
    EXPECT_EQ(pixelAt(4, 2), foreground) << "selected cells show reversed";
    EXPECT_EQ(pixelAt(30, 2), background);
    EXPECT_EQ(pixelAt(4, 3), background);
    EXPECT_FALSE(dorvane::test::saveScreenshot(view.get(), QStringLiteral("sorinex"), QStringLiteral("selection")).isEmpty());

    controller->processRemoteOutput("\x1b[3;1Hpod");
    EXPECT_FALSE(surface().selectedText());
    runFor(50);
    image = surfaceView()->grab().toImage();
    EXPECT_EQ(pixelAt(4, 2), background);
}

} // namespace
} // namespace sorinex
