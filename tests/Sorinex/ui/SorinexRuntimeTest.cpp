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

TEST(SorinexRuntime, TerminalsWriteInTheInterfacesPointSizeAndFollowIt)
{
    application();
    auto interfaceFont = QApplication::font();
    ASSERT_GT(interfaceFont.pointSizeF(), 0);
    auto controller = SorinexTerminalController::create(mainExecutor());
    SorinexTerminalView view(controller, true, SorinexTerminalAppearance::defaultAppearance());
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(runUntil([&] { return view.surfaceView()->isIOReady(); }));
    auto& surface = *view.surfaceView()->surface();
    EXPECT_DOUBLE_EQ(SorinexRuntime::shared().config()->fontSize(), interfaceFont.pointSizeF());
    EXPECT_DOUBLE_EQ(surface.config().fontSize(), interfaceFont.pointSizeF());
    // A row of terminal text is no taller than a line of the interface's own text.
    EXPECT_LE(int(surface.size().cellHeightPixels), QFontMetrics(interfaceFont).height() + 2);

    auto larger = interfaceFont;
    larger.setPointSizeF(interfaceFont.pointSizeF() + 4);
    QApplication::setFont(larger);
    EXPECT_TRUE(runUntil([&] { return surface.config().fontSize() == larger.pointSizeF(); }, 5000));
    EXPECT_GT(surface.size().cellHeightPixels, unsigned(QFontMetrics(interfaceFont).height() + 2));
    QApplication::setFont(interfaceFont);
    EXPECT_TRUE(runUntil([&] { return surface.config().fontSize() == interfaceFont.pointSizeF(); }, 5000));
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
