#include "EngineTestHost.h"

#include <gtest/gtest.h>

#include <random>

namespace sorinex::engine {
namespace {

using testing::EngineTestHost;

// Everything a reader can see of a surface: every scrollback line and screen row, cell by cell,
// with colours and attributes, and the cursor.
std::string everything(EngineTestHost& host)
{
    struct Recorder : SurfaceRenderer {
        void beginFrame(const FrameInfo&) override {}
        void drawRun(const TextRun& run) override
        {
            text += std::to_string(run.row) + ":" + std::to_string(run.column) + "[";
            text += std::to_string(run.style.foreground.red) + "," + std::to_string(run.style.background.green) + "," +
                std::to_string(run.style.bold) + std::to_string(run.style.underline) + "]";
            for (const auto& cell : run.cells)
                text += cell.empty() ? "_" : cell;
            text += "\n";
        }
        void drawCursor(const CursorFrame& cursor) override
        {
            text += "cursor " + std::to_string(cursor.row) + "," + std::to_string(cursor.column) + "\n";
        }
        void endFrame() override {}
        std::string text;
    };
    std::string all = "lines " + std::to_string(host.surface->scrollbackLines()) + "\n";
    // Page through the scrollback from the top, one screen at a time.
    if (!host.surface->isAlternateScreen())
        host.surface->mouseScroll(0, 1e6, 0);
    auto rows = host.surface->size().rows;
    while (true) {
        Recorder recorder;
        host.surface->draw(recorder);
        all += recorder.text + "--\n";
        if (host.surface->viewportOffset() == 0)
            break;
        host.surface->mouseScroll(0, -double(std::min<std::size_t>(rows, host.surface->viewportOffset())), 0);
    }
    return all;
}

// All of the surface's text as a selection copies it, where wrapped lines are joined.
std::string copiedText(EngineTestHost& host)
{
    host.surface->performBindingAction("select_all");
    return host.surface->selectedText().value_or("");
}

std::string randomFlood(std::mt19937& random, std::size_t lines)
{
    std::uniform_int_distribution<int> length(0, 200), letter('!', '~'), pick(0, 9);
    std::string out;
    for (std::size_t i = 0; i < lines; ++i) {
        int n = pick(random) == 0 ? 80 : length(random);
        for (int k = 0; k < n; ++k)
            out += pick(random) == 0 ? ' ' : char(letter(random));
        switch (pick(random)) {
        case 0: out += "\n"; break;
        case 1: out += "\rover"; out += "\r\n"; break;
        default: out += "\r\n"; break;
        }
    }
    return out;
}

TEST(PlainFlood, LandsExactlyAsFeedingItPieceByPieceDoes)
{
    std::mt19937 random(7);
    std::uint64_t shortcuts = 0;
    std::vector<std::string> preludes{"", "start at the top", "\x1b[31;1mred bold pen ", "\x1b[44mblue background\r\n",
        "\x1b[20;5Hlow", "\x1b[4mun\x1b[38;2;1;2;3mderlined "};
    for (std::size_t i = 0; i < preludes.size(); ++i) {
        for (std::size_t round = 0; round < 3; ++round) {
            auto flood = randomFlood(random, 30 + round * 40);
            EngineTestHost whole, pieces;
            whole.surface->feedOutput(preludes[i]);
            pieces.surface->feedOutput(preludes[i]);
            whole.surface->feedOutput(flood);
            for (std::size_t at = 0; at < flood.size(); at += 13)
                pieces.surface->feedOutput(std::string_view(flood).substr(at, 13));
            // A second flood starts from wherever the first left the cursor and the pen.
            auto more = randomFlood(random, 50);
            whole.surface->feedOutput(more);
            for (std::size_t at = 0; at < more.size(); at += 13)
                pieces.surface->feedOutput(std::string_view(more).substr(at, 13));
            ASSERT_EQ(everything(whole), everything(pieces)) << "prelude " << i << " round " << round;
            ASSERT_EQ(copiedText(whole), copiedText(pieces)) << "prelude " << i << " round " << round;
            EXPECT_EQ(pieces.surface->shortcutLines(), 0u);
            shortcuts += whole.surface->shortcutLines();
        }
    }
    EXPECT_GT(shortcuts, 500u);
}

TEST(PlainFlood, KeepsToLibvtermWhenTheScreenIsNotPlain)
{
    std::string flood;
    for (int i = 0; i < 100; ++i)
        flood += "line " + std::to_string(i) + "\r\n";
    for (std::string setup : {"\x1b[5;10r", "\x1b[?7l", "\x1b[4h", "\x1b[?1049h"}) {
        EngineTestHost whole, pieces;
        whole.surface->feedOutput(setup);
        pieces.surface->feedOutput(setup);
        whole.surface->feedOutput(flood);
        for (std::size_t at = 0; at < flood.size(); at += 7)
            pieces.surface->feedOutput(std::string_view(flood).substr(at, 7));
        EXPECT_EQ(everything(whole), everything(pieces)) << setup;
        EXPECT_EQ(whole.surface->shortcutLines(), 0u) << setup;
    }
}

} // namespace
} // namespace sorinex::engine
