#include "SorinexUiTestSupport.h"

#include "Platform/log/Log.h"
#include "Sorinex/ui/SorinexRuntime.h"
#include "Sorinex/ui/SorinexTerminalView.h"
#include "Sorinex/ui/SurfaceContainerView.h"

#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <mutex>

namespace sorinex {
namespace {

using namespace sorinex::testing;

struct SurfaceViewTest : ::testing::Test {
    void SetUp() override
    {
        executor = mainExecutor();
        controller = SorinexTerminalController::create(executor);
        controller->onTransportWrite = [this](std::string_view bytes) { written += bytes; };
        controller->setOnSizeChange([this](const SorinexTerminalSize& size) { sizes.push_back(size); });
    }
    void TearDown() override { view.reset(); }

    void show(SorinexTerminalAppearance appearance = SorinexTerminalAppearance::defaultAppearance())
    {
        view = std::make_unique<SorinexTerminalView>(controller, true, appearance);
        view->resize(640, 400);
        view->show();
        view->activateWindow();
        ASSERT_TRUE(runUntil([&] { return surfaceView()->isIOReady(); }));
    }
    SurfaceContainerView* surfaceView() const { return view->surfaceView(); }
    engine::EngineSurface& surface() const { return *surfaceView()->surface(); }
    std::string screen() const { return controller->visibleText().value_or(""); }

    boost::asio::any_io_executor executor;
    std::shared_ptr<SorinexTerminalController> controller;
    std::unique_ptr<SorinexTerminalView> view;
    std::string written;
    std::vector<SorinexTerminalSize> sizes;
};

TEST_F(SurfaceViewTest, OutputQueuedBeforeTheSurfaceArrivesInOrderAfterTheTheme)
{
    controller->processRemoteOutput("one ");
    controller->processRemoteOutput("two ");
    show({SorinexTerminalTheme::jadeNight(), std::nullopt, std::nullopt});
    controller->processRemoteOutput("three");
    EXPECT_TRUE(controller->pendingOutputChunks.empty());
    EXPECT_EQ(screen().substr(0, 13), "one two three");
    EXPECT_EQ(surface().backgroundColor(), (engine::Rgb{0x07, 0x1a, 0x1f}));
    EXPECT_EQ(surface().colorScheme(), engine::ColorScheme::dark);
}

TEST_F(SurfaceViewTest, ReportsEachNewSizeOnceToTheController)
{
    show();
    ASSERT_TRUE(runUntil([&] { return !sizes.empty(); }));
    runFor(200);
    auto first = sizes.size();
    auto cell = surface().size();
    view->resize(cell.cellWidthPixels * 100 + 3, cell.cellHeightPixels * 30 + 3);
    ASSERT_TRUE(runUntil([&] { return sizes.size() > first; }));
    runFor(300);
    EXPECT_EQ(sizes.size(), first + 1);
    EXPECT_EQ(sizes.back().columns, 100);
    EXPECT_EQ(sizes.back().rows, 30);
    EXPECT_EQ(controller->currentSize(), sizes.back());
}

TEST_F(SurfaceViewTest, TypedKeysLeaveAsTheirTerminalBytes)
{
    show();
    auto* target = surfaceView();
    pressKey(target, Qt::Key_C, Qt::ControlModifier, QString(QChar(3)));
    pressKey(target, Qt::Key_Up);
    pressKey(target, Qt::Key_Left);
    pressKey(target, Qt::Key_Tab, Qt::NoModifier, "\t");
    pressKey(target, Qt::Key_Return, Qt::NoModifier, "\r");
    pressKey(target, Qt::Key_Backspace, Qt::NoModifier, "\x08");
    typeText(target, "ls");
    ASSERT_TRUE(runUntil([&] { return written.size() >= 12; }));
    EXPECT_EQ(written, "\x03\x1b[A\x1b[D\t\r\x7fls");
}

TEST_F(SurfaceViewTest, ControlKeysBeatWindowShortcutsButControlShiftDoesNot)
{
    show();
    QKeyEvent control(QEvent::ShortcutOverride, Qt::Key_C, Qt::ControlModifier, QString(QChar(3)));
    control.ignore();
    QApplication::sendEvent(surfaceView(), &control);
    EXPECT_TRUE(control.isAccepted());
    QKeyEvent controlShift(QEvent::ShortcutOverride, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, "T");
    controlShift.ignore();
    QApplication::sendEvent(surfaceView(), &controlShift);
    EXPECT_FALSE(controlShift.isAccepted());
}

TEST_F(SurfaceViewTest, PasteAsksFirstForLineBreaksAndNeverAnswersTheProgram)
{
    show();
    std::vector<QString> asked;
    bool allow = false;
    auto& runtime = SorinexRuntime::shared();
    auto saved = runtime.pasteConfirmer;
    runtime.pasteConfirmer = [&](QWidget*, const QString& text) {
        asked.push_back(text);
        return allow;
    };
    QApplication::clipboard()->setText("echo one\necho two");
    pressKey(surfaceView(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, "V");
    ASSERT_TRUE(runUntil([&] { return !asked.empty(); }));
    runFor(100);
    EXPECT_EQ(written, "");
    allow = true;
    pressKey(surfaceView(), Qt::Key_Insert, Qt::ShiftModifier);
    ASSERT_TRUE(runUntil([&] { return !written.empty(); }));
    EXPECT_EQ(written, "echo one\recho two");
    EXPECT_EQ(asked.size(), 2u);

    // A program asking for the clipboard gets nothing.
    written.clear();
    QApplication::clipboard()->setText("secret");
    controller->processRemoteOutput("\x1b]52;c;?\x07");
    runFor(100);
    EXPECT_EQ(written, "");
    runtime.pasteConfirmer = saved;
}

TEST_F(SurfaceViewTest, PastedFileUrlsBecomeQuotedPathsAndOtherUrlsTheirText)
{
    show();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a b.txt"), QUrl::fromLocalFile("/tmp/c")});
    EXPECT_EQ(surfaceView()->pasteboardText(&files), "'/tmp/a b.txt' /tmp/c");
    QMimeData web;
    web.setUrls({QUrl("https://example.com/x?y=1")});
    EXPECT_EQ(surfaceView()->pasteboardText(&web), "https://example.com/x?y=1");
    QMimeData empty;
    EXPECT_EQ(surfaceView()->pasteboardText(&empty), std::nullopt);
}

TEST_F(SurfaceViewTest, ThemesApplyTheirColoursAndRemovingOneResetsThem)
{
    show();
    for (const auto& theme : SorinexTerminalTheme::builtInThemes()) {
        view->setAppearance({theme, std::nullopt, std::nullopt});
        EXPECT_EQ(surface().backgroundColor(), (engine::Rgb{theme.background.red, theme.background.green, theme.background.blue})) << theme.id;
        EXPECT_EQ(surface().foregroundColor(), (engine::Rgb{theme.foreground.red, theme.foreground.green, theme.foreground.blue})) << theme.id;
        EXPECT_EQ(surface().paletteColor(9), (engine::Rgb{theme.ansiPalette[9].red, theme.ansiPalette[9].green, theme.ansiPalette[9].blue})) << theme.id;
        EXPECT_EQ(surface().colorScheme(), theme.colorScheme == SorinexTerminalColorScheme::dark ? engine::ColorScheme::dark : engine::ColorScheme::light);
        auto image = view->grab().toImage();
        auto background = surface().backgroundColor();
        EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() - 2), QColor(background.red, background.green, background.blue)) << theme.id;
        EXPECT_EQ(view->backgroundColor(), QColor(theme.background.red, theme.background.green, theme.background.blue));
    }
    view->setAppearance(SorinexTerminalAppearance::defaultAppearance());
    EXPECT_EQ(surface().paletteColor(9), engine::xtermColor(9));
    EXPECT_EQ(view->backgroundColor(), QColor(Qt::black));
    EXPECT_EQ(surfaceView()->layerBackground(), QColor(Qt::black));
}

TEST_F(SurfaceViewTest, FontSizeChangesReachTheSurfaceOnTheNextTurn)
{
    show();
    auto before = surface().size().cellHeightPixels;
    view->setAppearance({std::nullopt, 26.0, std::nullopt});
    ASSERT_TRUE(runUntil([&] { return surface().size().cellHeightPixels > before; }));
    view->setAppearance({std::nullopt, 400.0, std::nullopt});
    ASSERT_TRUE(runUntil([&] { return surface().size().cellHeightPixels > 100; }));
    view->setAppearance(SorinexTerminalAppearance::defaultAppearance());
    ASSERT_TRUE(runUntil([&] { return surface().size().cellHeightPixels == before; }));
}

TEST_F(SurfaceViewTest, RenderTimerRunsOnlyWhileNeeded)
{
    show();
    surfaceView()->renderBurst(0.2);
    EXPECT_EQ(surfaceView()->renderTimerMode(), RenderTimerMode::active);
    surfaceView()->setFocus();
    ASSERT_TRUE(runUntil([&] { return surfaceView()->renderTimerMode() == RenderTimerMode::focusedIdle; }, 5000));
    surfaceView()->clearFocus();
    EXPECT_FALSE(surfaceView()->renderTimerMode());
}

TEST_F(SurfaceViewTest, ABlurGivesUpFocusAndAGoneViewSilencesTheController)
{
    show();
    controller->focus();
    ASSERT_TRUE(runUntil([&] { return surfaceView()->hasFocus(); }));
    controller->blur();
    EXPECT_FALSE(surfaceView()->hasFocus());

    // A blur while another field of the window has the focus leaves that field alone.
    auto* field = new QLineEdit(view.get());
    field->show();
    field->setFocus();
    ASSERT_TRUE(runUntil([&] { return field->hasFocus(); }));
    controller->blur();
    EXPECT_TRUE(field->hasFocus());
    view.reset();
    EXPECT_FALSE(controller->currentSize());
    controller->processRemoteOutput("lost");
    EXPECT_TRUE(controller->pendingOutputChunks.empty());
}

TEST_F(SurfaceViewTest, InputTraceNamesKeysButNeverTheirCharacters)
{
    qputenv("OSTREVO_DEBUG_INPUT", "1");
    std::mutex mutex;
    std::vector<std::string> lines;
    dorvane::log::setSink([&](const dorvane::log::Record& record) {
        std::lock_guard lock(mutex);
        lines.emplace_back(record.message);
    });
    show();
    ASSERT_TRUE(surfaceView()->debugInputLogging());
    typeText(surfaceView(), "hunter");
    pressKey(surfaceView(), Qt::Key_Up);
    runFor(50);
    dorvane::log::setSink({});
    qunsetenv("OSTREVO_DEBUG_INPUT");
    std::string all;
    for (const auto& line : lines)
        all += line + "\n";
    EXPECT_NE(all.find("[SorinexSurface] key down key=char mods=0x0"), std::string::npos) << all;
    EXPECT_NE(all.find("[SorinexSurface] key down key=up mods=0x0"), std::string::npos) << all;
    EXPECT_EQ(all.find("hunter"), std::string::npos);
    for (const auto& line : lines)
        EXPECT_EQ(line.find("key=h"), std::string::npos) << line;
}

} // namespace
} // namespace sorinex
