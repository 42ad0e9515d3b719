#include "EngineTestHost.h"

#include "Sorinex/engine/DynamicColors.h"

#include <gtest/gtest.h>

namespace sorinex::engine {
namespace {

using testing::EngineTestHost;

// Keeps the style of every drawn cell so tests can look at colours.
class RecordingRenderer : public SurfaceRenderer {
public:
    void beginFrame(const FrameInfo& info) override
    {
        frame = info;
        styles.assign(std::size_t(info.rows * info.columns), {});
    }
    void drawRun(const TextRun& run) override
    {
        for (std::size_t i = 0; i < run.cells.size(); ++i)
            styles[std::size_t(run.row * frame.columns + run.column) + i] = run.style;
        ++runs;
    }
    void drawCursor(const CursorFrame& c) override { cursor = c; }
    void endFrame() override { ended = true; }

    const TextStyle& at(int row, int column) const { return styles[std::size_t(row * frame.columns + column)]; }

    FrameInfo frame;
    std::vector<TextStyle> styles;
    CursorFrame cursor;
    int runs = 0;
    bool ended = false;
};

TEST(EngineColors, ParsesTheColourFormsOfX11AndHex)
{
    EXPECT_EQ(parseColor("rgb:E6E6/EDED/F7F7"), (Rgb{230, 237, 247}));
    EXPECT_EQ(parseColor("rgb:f/8/0"), (Rgb{255, 136, 0}));
    EXPECT_EQ(parseColor("#0d1321"), (Rgb{13, 19, 33}));
    EXPECT_EQ(parseColor("0d1321"), (Rgb{13, 19, 33}));
    EXPECT_EQ(parseColor("#fff"), (Rgb{255, 255, 255}));
    EXPECT_EQ(parseColor("#ffff00000000"), (Rgb{255, 0, 0}));
    EXPECT_FALSE(parseColor("rgb:12/34"));
    EXPECT_FALSE(parseColor("#12345"));
    EXPECT_FALSE(parseColor("red"));
    EXPECT_FALSE(parseColor("rgb:zz/00/00"));
}

TEST(EngineColors, IndexedAndTrueColourCellsResolveToTheirRgb)
{
    EngineTestHost host;
    host.surface->feedOutput("\x1b[38;5;196mA\x1b[48;2;1;2;3mB\x1b[0;31mC\x1b[0;7mD\x1b[0;38;5;244mE");
    RecordingRenderer renderer;
    host.surface->draw(renderer);
    EXPECT_EQ(renderer.at(0, 0).foreground, (Rgb{255, 0, 0}));
    EXPECT_EQ(renderer.at(0, 1).background, (Rgb{1, 2, 3}));
    EXPECT_EQ(renderer.at(0, 2).foreground, xtermColor(1));
    EXPECT_EQ(renderer.at(0, 3).foreground, host.surface->backgroundColor());
    EXPECT_EQ(renderer.at(0, 3).background, host.surface->foregroundColor());
    EXPECT_EQ(renderer.at(0, 4).foreground, (Rgb{128, 128, 128}));
    EXPECT_TRUE(renderer.ended);
    EXPECT_FALSE(host.surface->needsDraw());
}

TEST(EngineColors, ColourCommandsSetAndResetTheDynamicColours)
{
    EngineTestHost host;
    host.surface->feedOutput("\x1b]10;rgb:E6E6/EDED/F7F7\x07\x1b]11;#0d1321\x1b\\\x1b]12;rgb:FFFF/8A8A/5B5B\x07"
                             "\x1b]17;#243b53\x07\x1b]19;#f8fbff\x07\x1b]4;1;#ff6b6b;200;#010203\x07");
    EXPECT_EQ(host.surface->foregroundColor(), (Rgb{230, 237, 247}));
    EXPECT_EQ(host.surface->backgroundColor(), (Rgb{13, 19, 33}));
    EXPECT_EQ(host.surface->cursorColor(), (Rgb{255, 138, 91}));
    EXPECT_EQ(host.surface->selectionBackground(), (Rgb{0x24, 0x3b, 0x53}));
    EXPECT_EQ(host.surface->selectionForeground(), (Rgb{0xf8, 0xfb, 0xff}));
    EXPECT_EQ(host.surface->paletteColor(1), (Rgb{0xff, 0x6b, 0x6b}));
    EXPECT_EQ(host.surface->paletteColor(200), (Rgb{1, 2, 3}));

    host.surface->feedOutput("\x1b]104\x07\x1b]110\x07\x1b]111\x07\x1b]112\x07\x1b]117\x07\x1b]119\x07");
    EXPECT_EQ(host.surface->foregroundColor(), (Rgb{0xE5, 0xE5, 0xE5}));
    EXPECT_EQ(host.surface->backgroundColor(), (Rgb{0, 0, 0}));
    EXPECT_EQ(host.surface->paletteColor(1), xtermColor(1));
    EXPECT_FALSE(host.surface->selectionBackground());
    EXPECT_EQ(host.take(), "");
}

TEST(EngineColors, ColourQueriesAreAnswered)
{
    EngineTestHost host;
    host.surface->feedOutput("\x1b]11;#102030\x07\x1b]11;?\x07\x1b]4;2;?\x07");
    EXPECT_EQ(host.take(), "\x1b]11;rgb:1010/2020/3030\x1b\\\x1b]4;2;rgb:0000/cdcd/0000\x1b\\");
}

TEST(EngineColors, ClipboardReadsFromTheProgramAreNeverAnswered)
{
    EngineTestHost host;
    host.surface->feedOutput("\x1b]52;c;?\x07\x1b]52;c;aGVsbG8=\x07ok");
    EXPECT_EQ(host.take(), "");
    EXPECT_TRUE(host.clipboardReads.empty());
    EXPECT_EQ(host.row(0), "ok");
}

TEST(EngineColors, LightSchemeChangesOnlyUnconfiguredDefaults)
{
    EngineTestHost host;
    host.surface->setColorScheme(ColorScheme::light);
    EXPECT_EQ(host.surface->backgroundColor(), (Rgb{255, 255, 255}));
    host.surface->feedOutput("\x1b]11;#000001\x07");
    EXPECT_EQ(host.surface->backgroundColor(), (Rgb{0, 0, 1}));
}

TEST(EngineColors, CursorIsDrawnAtItsCellInItsColour)
{
    EngineTestHost host;
    host.surface->feedOutput("ab\x1b[D\x1b]12;#00ff00\x07");
    host.surface->setFocus(true);
    RecordingRenderer renderer;
    host.surface->draw(renderer);
    EXPECT_TRUE(renderer.cursor.visible);
    EXPECT_EQ(renderer.cursor.column, 1);
    EXPECT_EQ(renderer.cursor.cellText, "b");
    EXPECT_EQ(renderer.cursor.color, (Rgb{0, 255, 0}));
    EXPECT_TRUE(renderer.cursor.focused);
    host.surface->feedOutput("\x1b[?25l");
    RecordingRenderer hidden;
    host.surface->draw(hidden);
    EXPECT_FALSE(hidden.cursor.visible);
}

TEST(EngineColors, DynamicColoursIgnoreCommandsThatAreNotColours)
{
    DynamicColors colors;
    std::string reply;
    auto current = [](int, int) { return Rgb{}; };
    EXPECT_FALSE(colors.apply("52;c;?", current, reply));
    EXPECT_FALSE(colors.apply("7;file:///tmp", current, reply));
    EXPECT_FALSE(colors.apply("x", current, reply));
    EXPECT_TRUE(colors.apply("4;999;#ffffff;3;nonsense", current, reply));
    EXPECT_FALSE(colors.palette[3]);
    EXPECT_TRUE(colors.apply("10;#010101;#020202;#030303", current, reply));
    EXPECT_EQ(colors.background, (Rgb{2, 2, 2}));
    EXPECT_EQ(colors.cursor, (Rgb{3, 3, 3}));
    EXPECT_TRUE(reply.empty());
}

} // namespace
} // namespace sorinex::engine
