#include "EngineTestHost.h"

#include <gtest/gtest.h>

#include <map>

namespace sorinex::engine {
namespace {

using testing::EngineTestHost;

KeyEvent special(Key key, std::uint32_t mods = modNone)
{
    KeyEvent event;
    event.key = key;
    event.mods = mods;
    return event;
}

KeyEvent text(std::string characters, std::uint32_t mods = modNone)
{
    KeyEvent event;
    event.text = std::move(characters);
    event.mods = mods;
    return event;
}

struct KeyCase {
    const char* name;
    KeyEvent event;
    std::string expected;
};

TEST(EngineSurfaceKeys, EncodesKeysAsTheTerminalExpectsThem)
{
    std::vector<KeyCase> cases{
        {"ctrl-c", text("c", modControl), "\x03"},
        {"ctrl-shift-c", text("C", modControl | modShift), "\x03"},
        {"ctrl-[", text("[", modControl), "\x1b"},
        {"ctrl-space", text(" ", modControl), std::string(1, '\0')},
        {"alt-x", text("x", modAlt), "\x1bx"},
        {"letter", text("a"), "a"},
        {"shifted letter", text("A", modShift), "A"},
        {"two characters", text("ab"), "ab"},
        {"utf-8", text("\xc3\xa9"), "\xc3\xa9"},
        {"enter", special(Key::enter), "\r"},
        {"tab", special(Key::tab), "\t"},
        {"shift-tab", special(Key::tab, modShift), "\x1b[Z"},
        {"backspace", special(Key::backspace), "\x7f"},
        {"escape", special(Key::escape), "\x1b"},
        {"up", special(Key::up), "\x1b[A"},
        {"down", special(Key::down), "\x1b[B"},
        {"right", special(Key::right), "\x1b[C"},
        {"left", special(Key::left), "\x1b[D"},
        {"ctrl-left", special(Key::left, modControl), "\x1b[1;5D"},
        {"delete", special(Key::del), "\x1b[3~"},
        {"page up", special(Key::pageUp), "\x1b[5~"},
        {"f5", special(Key::f5), "\x1b[15~"},
    };
    for (const auto& c : cases) {
        EngineTestHost host;
        host.surface->key(c.event);
        EXPECT_EQ(host.take(), c.expected) << c.name;
    }
}

TEST(EngineSurfaceKeys, ArrowsFollowApplicationCursorMode)
{
    EngineTestHost host;
    host.surface->feedOutput("\x1b[?1h");
    host.surface->key(special(Key::up));
    EXPECT_EQ(host.take(), "\x1bOA");
    host.surface->feedOutput("\x1b[?1l");
    host.surface->key(special(Key::up));
    EXPECT_EQ(host.take(), "\x1b[A");
}

TEST(EngineSurfaceKeys, ReleaseAndKeysWithoutTextSendNothing)
{
    EngineTestHost host;
    auto release = text("a");
    release.action = KeyAction::release;
    EXPECT_FALSE(host.surface->key(release));
    EXPECT_FALSE(host.surface->key(KeyEvent{}));
    EXPECT_EQ(host.take(), "");
}

TEST(EngineSurface, OutputLandsOnTheScreenAndQueriesAreAnswered)
{
    EngineTestHost host;
    host.surface->feedOutput("hello\r\nworld");
    EXPECT_EQ(host.row(0), "hello");
    EXPECT_EQ(host.row(1), "world");
    EXPECT_EQ(host.take(), "");
    host.surface->feedOutput("\x1b[6n");
    EXPECT_EQ(host.take(), "\x1b[2;6R");
}

TEST(EngineSurface, AlternateScreenKeepsTheMainScreen)
{
    EngineTestHost host;
    host.surface->feedOutput("$ vim\r\n");
    host.surface->feedOutput("\x1b[?1049h\x1b[H\x1b[2Jeditor");
    EXPECT_TRUE(host.surface->isAlternateScreen());
    EXPECT_EQ(host.row(0), "editor");
    host.surface->feedOutput("\x1b[?1049l");
    EXPECT_FALSE(host.surface->isAlternateScreen());
    EXPECT_EQ(host.row(0), "$ vim");
}

TEST(EngineSurface, ResizeChangesTheGridFromPixels)
{
    EngineTestHost host;
    EXPECT_EQ(host.surface->size().columns, 80);
    EXPECT_EQ(host.surface->size().rows, 24);
    host.surface->setSize(100 * 8 + 7, 30 * 16 + 15);
    auto size = host.surface->size();
    EXPECT_EQ(size.columns, 100);
    EXPECT_EQ(size.rows, 30);
    EXPECT_EQ(size.cellWidthPixels, 8u);
    EXPECT_EQ(size.cellHeightPixels, 16u);
    host.surface->setContentScale(2, 2);
    EXPECT_EQ(host.surface->size().columns, 50);
    EXPECT_EQ(host.surface->size().cellHeightPixels, 32u);
}

TEST(EngineSurface, ShrinkingMovesLinesIntoScrollbackAndGrowingBringsThemBack)
{
    EngineTestHost host;
    for (int i = 0; i < 24; ++i)
        host.surface->feedOutput("line " + std::to_string(i) + (i < 23 ? "\r\n" : ""));
    host.surface->setSize(640, 10 * 16);
    EXPECT_EQ(host.surface->scrollbackLines(), 14u);
    EXPECT_EQ(host.row(9), "line 23");
    host.surface->setSize(640, 24 * 16);
    EXPECT_EQ(host.surface->scrollbackLines(), 0u);
    EXPECT_EQ(host.row(0), "line 0");
}

TEST(EngineSurface, ScrollingMovesTheViewportThroughScrollback)
{
    EngineTestHost host;
    for (int i = 0; i < 40; ++i)
        host.surface->feedOutput("line " + std::to_string(i) + "\r\n");
    EXPECT_EQ(host.surface->scrollbackLines(), 17u);
    host.surface->mouseScroll(0, 3, 0);
    EXPECT_EQ(host.surface->viewportOffset(), 3u);
    EXPECT_EQ(host.row(0), "line 14");
    host.surface->mouseScroll(0, 100, 0);
    EXPECT_EQ(host.row(0), "line 0");
    // Typing returns to the live screen.
    host.surface->key(text("x"));
    EXPECT_EQ(host.surface->viewportOffset(), 0u);
}

TEST(EngineSurface, ScrollSendsWheelButtonsWhenTheProgramReportsTheMouse)
{
    EngineTestHost host;
    host.surface->feedOutput("\x1b[?1000h\x1b[?1006h");
    host.surface->mouseScroll(0, 1, 0);
    EXPECT_EQ(host.take(), "\x1b[<64;1;1M");
    host.surface->mousePosition(8 * 4 + 1, 16 * 2 + 1, 0);
    host.surface->mouseButton(MouseState::press, MouseButton::left, 0);
    host.surface->mouseButton(MouseState::release, MouseButton::left, 0);
    EXPECT_EQ(host.take(), "\x1b[<0;5;3M\x1b[<0;5;3m");
}

TEST(EngineSurface, AlternateScreenWithoutMouseReportingScrollsByArrows)
{
    EngineTestHost host;
    host.surface->feedOutput("\x1b[?1049h");
    host.surface->mouseScroll(0, -2, 0);
    EXPECT_EQ(host.take(), "\x1b[B\x1b[B");
}

TEST(EngineSurface, TitleBecomesAnActionDeliveredOnTick)
{
    EngineTestHost host;
    host.surface->feedOutput("\x1b]2;first\x07\x1b]2;second\x07\a");
    EXPECT_EQ(host.wakeups, 1);
    EXPECT_TRUE(host.actions.empty());
    host.app->tick();
    ASSERT_EQ(host.actions.size(), 3u);
    EXPECT_EQ(host.actions[1].kind, Action::Kind::setTitle);
    EXPECT_EQ(host.actions[1].text, "second");
    EXPECT_EQ(host.actions[2].kind, Action::Kind::ringBell);
    EXPECT_EQ(host.actions[2].surfaceUserdata, &host);
}

TEST(EngineSurface, ReadTextRefusesPointsOutsideTheViewport)
{
    EngineTestHost host;
    host.surface->feedOutput("abc");
    EXPECT_EQ(host.surface->readText({1, 0}, {2, 0}), "bc");
    EXPECT_FALSE(host.surface->readText({0, 0}, {80, 0}));
    EXPECT_FALSE(host.surface->readText({5, 1}, {0, 1}));
}

TEST(EngineSurface, WideCharactersReadOnce)
{
    EngineTestHost host;
    host.surface->feedOutput("\xe4\xb8\xad|");
    EXPECT_EQ(host.row(0), "\xe4\xb8\xad|");
}

TEST(EngineSurface, FontSizeActionsChangeTheCellSize)
{
    EngineTestHost host;
    EXPECT_TRUE(host.surface->performBindingAction("set_font_size:26.00"));
    EXPECT_EQ(host.surface->size().cellWidthPixels, 16u);
    EXPECT_EQ(host.surface->size().columns, 40);
    EXPECT_TRUE(host.surface->performBindingAction("set_font_size:900"));
    EXPECT_DOUBLE_EQ(host.metrics->lastFont.size, 255);
    EXPECT_TRUE(host.surface->performBindingAction("reset_font_size"));
    EXPECT_DOUBLE_EQ(host.metrics->lastFont.size, 13);
    EXPECT_FALSE(host.surface->performBindingAction("set_font_size:big"));
    EXPECT_FALSE(host.surface->performBindingAction("no_such_action"));
}

TEST(EngineSurface, FocusReportsReachTheProgramWhenAsked)
{
    EngineTestHost host;
    host.surface->setFocus(true);
    EXPECT_EQ(host.take(), "");
    host.surface->feedOutput("\x1b[?1004h");
    host.surface->setFocus(false);
    host.surface->setFocus(true);
    EXPECT_EQ(host.take(), "\x1b[O\x1b[I");
}

TEST(EngineSurface, SurvivesItsAppGoingFirst)
{
    EngineTestHost host;
    host.app.reset();
    host.surface->feedOutput("\x1b]2;t\x07" "abc\x1b[6n");
    EXPECT_EQ(host.row(0), "abc");
}

} // namespace
} // namespace sorinex::engine
