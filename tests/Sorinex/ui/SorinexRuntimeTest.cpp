#include "SorinexUiTestSupport.h"

#include "Sorinex/ui/SorinexRuntime.h"
#include "Sorinex/ui/SorinexTerminalView.h"
#include "Sorinex/ui/SurfaceContainerView.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

namespace sorinex {
namespace {

using namespace sorinex::testing;

TEST(SorinexRuntime, StartsTheEngineOnceWithItsConfiguration)
{
    application();
    auto& runtime = SorinexRuntime::shared();
    EXPECT_EQ(&runtime, &SorinexRuntime::shared());
    ASSERT_TRUE(runtime.config());
    EXPECT_TRUE(runtime.config()->isFinalized());
    EXPECT_TRUE(runtime.app());
}

TEST(SorinexRuntime, TerminalsWriteInTheInterfacesPointSize)
{
    application();
    auto points = QApplication::font().pointSizeF();
    ASSERT_GT(points, 0);
    EXPECT_DOUBLE_EQ(SorinexRuntime::shared().config()->fontSize(), points);

    auto controller = SorinexTerminalController::create(mainExecutor());
    SorinexTerminalView view(controller, true, SorinexTerminalAppearance::defaultAppearance());
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(runUntil([&] { return view.surfaceView()->isIOReady(); }));
    const auto& glyphs = view.surfaceView()->glyphCache();
    view.surfaceView()->grab();
    EXPECT_DOUBLE_EQ(view.surfaceView()->surface()->config().fontSize(), points);
    // A row of terminal text is no taller than a line of the interface's own text.
    EXPECT_LE(glyphs.metrics().cellHeight, QFontMetrics(QApplication::font()).height() + 2);
}

TEST(SorinexRuntime, FiftyWakeUpsBeforeTheLoopRunsCostOneTick)
{
    application();
    auto& runtime = SorinexRuntime::shared();
    runFor(50);
    auto before = runtime.wakeupTicks();
    for (int i = 0; i < 50; ++i)
        runtime.scheduleWakeupTick();
    runFor(100);
    EXPECT_EQ(runtime.wakeupTicks(), before + 1);
}

TEST(SorinexRuntime, TheTerminalsOwnActionsWakeItUp)
{
    auto controller = SorinexTerminalController::create(mainExecutor());
    SorinexTerminalView view(controller, true, SorinexTerminalAppearance::defaultAppearance());
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(runUntil([&] { return view.surfaceView()->isIOReady(); }));
    auto& runtime = SorinexRuntime::shared();
    runFor(50);
    auto before = runtime.wakeupTicks();
    controller->processRemoteOutput("\x1b]2;one\x07\x1b]2;two\x07\a");
    ASSERT_TRUE(runUntil([&] { return runtime.wakeupTicks() > before; }));
    runFor(100);
    EXPECT_EQ(runtime.wakeupTicks(), before + 1);
    EXPECT_EQ(view.surfaceView()->surface()->title(), "two");
}

} // namespace
} // namespace sorinex
