// Selecting and copying a surface's text with the mouse, as the host hands the engine its events:
// cells of 8 x 16 points on an 80 x 24 screen.
#include "EngineTestHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace sorinex::engine {
namespace {

using testing::EngineTestHost;

enum class Half { left, right };

// One mouse event of a gesture, at a cell of the viewport.
struct Step {
    enum Kind { press, drag, release } kind;
    int column = 0;
    int row = 0;
    Half half = Half::left;
    int clicks = 1;
    std::uint32_t mods = modNone;
};

Step press(int column, int row, Half half = Half::left, int clicks = 1, std::uint32_t mods = modNone)
{
    return {Step::press, column, row, half, clicks, mods};
}
Step drag(int column, int row, Half half = Half::left) { return {Step::drag, column, row, half}; }
Step release() { return {Step::release}; }

// A press-and-release, as a click of a series.
std::vector<Step> click(int column, int row, int clicks = 1, std::uint32_t mods = modNone)
{
    return {press(column, row, Half::left, clicks, mods), release()};
}

void perform(EngineTestHost& host, const std::vector<Step>& steps)
{
    for (const auto& step : steps) {
        if (step.kind == Step::release) {
            host.surface->mouseButton(MouseState::release, MouseButton::left, step.mods);
            continue;
        }
        double x = step.column * 8 + (step.half == Half::left ? 2 : 6);
        double y = step.row * 16 + 8;
        host.surface->mousePosition(x, y, step.mods);
        if (step.kind == Step::press)
            host.surface->mouseButton(MouseState::press, MouseButton::left, step.mods, step.clicks);
    }
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct GestureCase {
    const char* name;
    std::string output;
    std::vector<Step> steps;
    std::optional<std::string> selected;
};

TEST(Selection, GesturesSelectCharactersWordsAndLines)
{
    const std::string command = "kubectl get pod/web-7f9c -n default";
    const std::string wrapped = std::string(80, 'a') + std::string(20, 'b');
    std::vector<GestureCase> cases{
        {"a drag selects the cells it passes", "hello world", {press(0, 0), drag(5, 0), release()}, "hello"},
        {"a drag begun on a cell's right half starts after it", "hello world", {press(0, 0, Half::right), drag(4, 0, Half::right), release()}, "ello"},
        {"a drag backwards selects the same", "hello world", {press(5, 0), drag(0, 0), release()}, "hello"},
        {"a click alone selects nothing", "hello", click(2, 0), std::nullopt},
        {"rows end without their trailing blanks", "one\r\ntwo", {press(1, 0), drag(2, 1, Half::right), release()}, "ne\ntwo"},
        {"dragging past a row's end stops at its text", "ab", {press(0, 0), drag(60, 0), release()}, "ab"},
        {"an empty row in between stays a line", "one\r\n\r\nthree", {press(0, 0), drag(4, 2, Half::right), release()}, "one\n\nthree"},
        {"inner blanks stay", "a   b", {press(0, 0), drag(4, 0, Half::right), release()}, "a   b"},
        {"a double click selects a word", command, click(17, 0, 2), "pod/web-7f9c"},
        {"a double click on a blank selects the blanks", "a   b", click(2, 0, 2), "   "},
        {"a double click and a drag go by words", command,
            {press(9, 0), release(), press(9, 0, Half::left, 2), drag(30, 0), release()}, "get pod/web-7f9c -n default"},
        {"a drag by words backwards keeps the first word", command,
            {press(9, 0, Half::left, 2), drag(2, 0), release()}, "kubectl get"},
        {"a triple click selects the row without its trailing blanks", "first\r\nsecond line   \r\nthird", click(3, 1, 3), "second line"},
        {"a triple click takes a wrapped line whole", wrapped + "\r\nnext", click(3, 1, 3), wrapped},
        {"a triple click on the wrapped part too", wrapped + "\r\nnext", click(3, 0, 3), wrapped},
        {"a drag across a wrap joins the rows", wrapped, {press(78, 0), drag(2, 1), release()}, "aabb"},
        {"a row exactly as wide as the screen is no wrap", std::string(80, 'a') + "\r\nb", click(3, 0, 3), std::string(80, 'a')},
        {"a word runs on across a wrap", std::string(75, 'x') + " abcdefghij", click(2, 1, 2), "abcdefghij"},
        {"a shift-click extends from where the selection began", "hello world",
            click(0, 0) + click(4, 0, 1, modShift), "hell"},
        {"a shift-click extends a word selection by words", "hello big world",
            click(7, 0, 2) + click(13, 0, 1, modShift), "big world"},
        {"a wide character is taken whole from either half", "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97",
            {press(1, 0), drag(3, 0), release()}, "\xe4\xb8\xad\xe6\x96\x87"},
        {"a double click takes wide characters as a word", "\xe4\xb8\xad\xe6\x96\x87 x", click(3, 0, 2), "\xe4\xb8\xad\xe6\x96\x87"},
    };
    for (const auto& c : cases) {
        EngineTestHost host;
        host.surface->feedOutput(c.output);
        perform(host, c.steps);
        EXPECT_EQ(host.surface->selectedText(), c.selected) << c.name;
        EXPECT_EQ(host.take(), "") << c.name;
    }
}

TEST(Selection, DraggingPastTheTopOrBottomReachesTheEdgeRow)
{
    EngineTestHost host;
    host.surface->feedOutput("top\r\n\x1b[24;1Hbottom");
    host.surface->mousePosition(8 * 2 + 2, 8, 0);
    host.surface->mouseButton(MouseState::press, MouseButton::left, 0);
    host.surface->mousePosition(9999, 9999, 0);
    EXPECT_EQ(host.surface->selectedText(), std::string("p") + std::string(23, '\n') + "bottom");
    host.surface->mousePosition(9999, -50, 0);
    EXPECT_EQ(host.surface->selectedText(), "to");
}

std::string numberedLines(int from, int count)
{
    std::string out;
    for (int i = from; i < from + count; ++i)
        out += "line " + std::to_string(i) + "\r\n";
    return out;
}

TEST(Selection, StaysOnItsTextAsOutputScrollsItIntoTheScrollback)
{
    EngineTestHost host;
    host.surface->feedOutput(numberedLines(0, 10));
    perform(host, click(0, 3, 3));
    ASSERT_EQ(host.surface->selectedText(), "line 3");
    // Line by line, and as one flood the engine lays out itself.
    host.surface->feedOutput(numberedLines(10, 20));
    host.surface->feedOutput(numberedLines(30, 200));
    ASSERT_GT(host.surface->shortcutLines(), 0u);
    EXPECT_EQ(host.surface->selectedText(), "line 3");
    EXPECT_FALSE(host.surface->isSelected({0, 3}));
    // Scrolled back to it, the same cells show selected.
    host.surface->mouseScroll(0, 1e6, 0);
    EXPECT_EQ(host.row(3), "line 3");
    // A line selection covers its rows to their ends.
    EXPECT_TRUE(host.surface->isSelected({0, 3}));
    EXPECT_TRUE(host.surface->isSelected({79, 3}));
    EXPECT_FALSE(host.surface->isSelected({0, 2}));
    EXPECT_FALSE(host.surface->isSelected({0, 4}));
}

TEST(Selection, SelectsAcrossTheScrollbackAndTheScreen)
{
    EngineTestHost host;
    host.surface->feedOutput(numberedLines(0, 40));
    host.surface->mouseScroll(0, 2, 0);
    ASSERT_EQ(host.row(0), "line 15");
    perform(host, {press(5, 0), drag(6, 3, Half::right), release()});
    EXPECT_EQ(host.surface->selectedText(), "15\nline 16\nline 17\nline 18");
    host.surface->mouseScroll(0, -2, 0);
    EXPECT_EQ(host.surface->selectedText(), "15\nline 16\nline 17\nline 18");
}

TEST(Selection, EndsWhenTheOldestSelectedLinesLeaveTheScrollback)
{
    EngineTestHost host;
    auto config = EngineConfig::create();
    config->loadText("scrollback-limit = 4096", "test");
    config->finalize();
    host.surface->updateConfig(*config);
    host.surface->feedOutput(numberedLines(0, 5));
    perform(host, {press(0, 1), drag(6, 2, Half::right), release()});
    ASSERT_EQ(host.surface->selectedText(), "line 1\nline 2");
    for (int i = 0; i < 40; ++i)
        host.surface->feedOutput(numberedLines(5 + i * 10, 10));
    EXPECT_EQ(host.surface->selectedText(), std::nullopt);
}

struct OutputCase {
    const char* name;
    std::string output;
    bool kept;
};

TEST(Selection, OutputOverTheSelectedCellsEndsItAndOtherOutputDoesNot)
{
    std::vector<OutputCase> cases{
        {"text written over it", "\x1b[1;3HX", false},
        {"the row erased", "\x1b[1;1H\x1b[2K", false},
        {"the screen cleared", "\x1b[2J", false},
        {"a reverse scroll moving it", "\x1b[1;1H\x1bM", false},
        {"a line inserted above it", "\x1b[1;1H\x1b[L", false},
        {"the alternate screen", "\x1b[?1049h", false},
        {"text elsewhere", "\x1b[5;1Hxyz\x1b[1;20Hright", true},
        {"the rest of its row erased", "\x1b[1;12H\x1b[K", true},
        {"lines scrolling it up", numberedLines(0, 30), true},
        {"a colour change alone", "\x1b[31m\x1b]11;#102030\x07", true},
    };
    for (const auto& c : cases) {
        EngineTestHost host;
        host.surface->feedOutput("hello world");
        perform(host, click(1, 0, 2));
        ASSERT_EQ(host.surface->selectedText(), "hello") << c.name;
        host.surface->feedOutput(c.output);
        EXPECT_EQ(host.surface->selectedText(), c.kept ? std::optional<std::string>("hello") : std::nullopt) << c.name;
    }
}

TEST(Selection, WrappedLinesStayJoinedWhereverTheyGo)
{
    const std::string wrapped = std::string(80, 'w') + "rapped";
    struct WrapCase {
        const char* name;
        std::string before;
        std::function<void(EngineTestHost&)> then;
    };
    std::vector<WrapCase> cases{
        {"wrapping at the bottom row", "\x1b[24;1H", [](EngineTestHost&) {}},
        {"scrolled into the scrollback", "", [](EngineTestHost& host) { host.surface->feedOutput(numberedLines(0, 30)); }},
        {"scrolled away by a flood", "", [](EngineTestHost& host) { host.surface->feedOutput(numberedLines(0, 300)); }},
        {"pushed up by a smaller screen and back", "\x1b[20;1H",
            [](EngineTestHost& host) {
                host.surface->setSize(640, 16 * 3);
                host.surface->setSize(640, 16 * 24);
            }},
        {"kept under the alternate screen", "",
            [](EngineTestHost& host) { host.surface->feedOutput("\x1b[?1049h" + std::string(200, 'z') + "\x1b[?1049l"); }},
    };
    for (const auto& c : cases) {
        EngineTestHost host;
        host.surface->feedOutput(c.before + wrapped + "\r\nafter\r\n");
        c.then(host);
        ASSERT_TRUE(host.surface->performBindingAction("select_all")) << c.name;
        auto all = host.surface->selectedText().value_or("");
        EXPECT_NE(all.find(wrapped + "\nafter"), std::string::npos) << c.name << ": " << all;
    }
}

TEST(Selection, ABlankLineAfterAWrapAtTheBottomIsNoJoin)
{
    EngineTestHost host;
    // A line feed that scrolls the bottom row keeps its pending wrap, so the next text lands
    // one row further down.
    host.surface->feedOutput("\x1b[24;1H" + std::string(80, 'a') + "\nb");
    ASSERT_TRUE(host.surface->performBindingAction("select_all"));
    auto all = host.surface->selectedText().value_or("");
    EXPECT_NE(all.find(std::string(80, 'a') + "\n\nb"), std::string::npos) << all;
}

TEST(Selection, TheProgramGetsTheMouseWhileItAsksUnlessShiftIsHeld)
{
    EngineTestHost host;
    host.surface->feedOutput("hello world\x1b[?1002h\x1b[?1006h");
    EXPECT_TRUE(host.surface->reportsMouse(modNone));
    EXPECT_FALSE(host.surface->reportsMouse(modShift));
    perform(host, {press(0, 0), drag(4, 0), release()});
    EXPECT_EQ(host.take(), "\x1b[<0;1;1M\x1b[<32;5;1M\x1b[<0;5;1m");
    EXPECT_FALSE(host.surface->selectedText());

    // Shift takes the mouse back for selecting and begins anew, even over a selection.
    perform(host, {press(0, 0, Half::left, 1, modShift), drag(4, 0, Half::right), release()});
    EXPECT_EQ(host.surface->selectedText(), "hello");
    perform(host, {press(6, 0, Half::left, 1, modShift), drag(10, 0, Half::right), release()});
    EXPECT_EQ(host.surface->selectedText(), "world");
    EXPECT_EQ(host.take(), "");

    host.surface->feedOutput("\x1b[?1002l");
    EXPECT_FALSE(host.surface->reportsMouse(modNone));
    perform(host, {press(0, 0), drag(4, 0, Half::right), release()});
    EXPECT_EQ(host.surface->selectedText(), "hello");
    EXPECT_EQ(host.take(), "");
}

TEST(Selection, SelectingSetsTheSelectionClipboardAndCopySetsTheClipboard)
{
    EngineTestHost host;
    host.surface->feedOutput("first\r\nsecond\r\n");
    EXPECT_FALSE(host.surface->performBindingAction("copy_to_clipboard"));
    perform(host, {press(0, 0), drag(3, 0)});
    EXPECT_TRUE(host.clipboardWrites.empty()) << "nothing until the button is let go";
    perform(host, {release()});
    ASSERT_EQ(host.clipboardWrites.size(), 1u);
    EXPECT_EQ(host.clipboardWrites[0], std::make_pair(ClipboardKind::selection, std::string("fir")));
    EXPECT_TRUE(host.surface->performBindingAction("copy_to_clipboard"));
    EXPECT_EQ(host.clipboardWrites.back(), std::make_pair(ClipboardKind::standard, std::string("fir")));

    EXPECT_TRUE(host.surface->performBindingAction("select_all"));
    EXPECT_EQ(host.surface->selectedText(), "first\nsecond");
    EXPECT_EQ(host.clipboardWrites.back(), std::make_pair(ClipboardKind::selection, std::string("first\nsecond")));
    EXPECT_EQ(host.take(), "");
}

TEST(Selection, TheMiddleButtonPastesTheSelectionClipboardAsAnyPasteIsPasted)
{
    EngineTestHost host;
    host.surface->mouseButton(MouseState::press, MouseButton::middle, 0);
    host.surface->mouseButton(MouseState::release, MouseButton::middle, 0);
    ASSERT_EQ(host.clipboardReads, std::vector<ClipboardKind>{ClipboardKind::selection});
    host.surface->completeClipboardRequest("ls -l", host.lastRequest, false);
    EXPECT_EQ(host.take(), "ls -l");
    // Text that could run commands waits for the user's consent.
    host.surface->mouseButton(MouseState::press, MouseButton::middle, 0);
    host.surface->completeClipboardRequest("rm -rf x\n", host.lastRequest, false);
    EXPECT_EQ(host.confirmations, std::vector<std::string>{"rm -rf x\n"});
    EXPECT_EQ(host.take(), "");
}

TEST(Selection, WithoutASelectionClipboardNeitherIsUsed)
{
    EngineTestHost host(false);
    host.surface->feedOutput("text");
    perform(host, {press(0, 0), drag(3, 0), release()});
    host.surface->mouseButton(MouseState::press, MouseButton::middle, 0);
    EXPECT_TRUE(host.clipboardWrites.empty());
    EXPECT_TRUE(host.clipboardReads.empty());
    EXPECT_FALSE(host.surface->performBindingAction("paste_from_selection"));
    EXPECT_TRUE(host.surface->performBindingAction("copy_to_clipboard"));
    EXPECT_EQ(host.clipboardWrites.back(), std::make_pair(ClipboardKind::standard, std::string("tex")));
}

// The colours each cell of the first row is drawn in.
std::vector<TextStyle> firstRowStyles(EngineSurface& surface)
{
    struct Recorder : SurfaceRenderer {
        void beginFrame(const FrameInfo&) override {}
        void drawRun(const TextRun& run) override
        {
            if (run.row != 0)
                return;
            for (std::size_t i = 0; i < run.cells.size(); ++i)
                styles[std::size_t(run.column) + i] = run.style;
        }
        void drawCursor(const CursorFrame&) override {}
        void endFrame() override {}
        std::vector<TextStyle> styles = std::vector<TextStyle>(80);
    } recorder;
    surface.draw(recorder);
    return recorder.styles;
}

TEST(Selection, SelectedCellsAreDrawnReversedOrInTheSelectionColours)
{
    EngineTestHost host;
    host.surface->feedOutput("ab \x1b[31mcd");
    perform(host, {press(1, 0), drag(4, 0), release()});
    EXPECT_TRUE(host.surface->needsDraw());
    auto styles = firstRowStyles(*host.surface);
    auto fg = host.surface->foregroundColor(), bg = host.surface->backgroundColor();
    EXPECT_EQ(styles[0].foreground, fg);
    EXPECT_EQ(styles[1].foreground, bg);
    EXPECT_EQ(styles[1].background, fg);
    EXPECT_EQ(styles[3].foreground, bg);
    EXPECT_EQ(styles[3].background, host.surface->paletteColor(1));
    EXPECT_EQ(styles[4].background, bg);

    host.surface->feedOutput("\x1b]17;#112233\x07\x1b]19;#445566\x07");
    styles = firstRowStyles(*host.surface);
    EXPECT_EQ(styles[2].background, (Rgb{0x11, 0x22, 0x33}));
    EXPECT_EQ(styles[2].foreground, (Rgb{0x44, 0x55, 0x66}));
    EXPECT_EQ(styles[0].background, bg);
}

} // namespace
} // namespace sorinex::engine
