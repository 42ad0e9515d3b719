#include "EngineTestHost.h"

#include <gtest/gtest.h>

namespace sorinex::engine {
namespace {

using testing::EngineTestHost;

TEST(Scrollback, StaysWithinItsByteBoundUnderAFlood)
{
    EngineTestHost host;
    auto config = EngineConfig::create();
    config->loadText("scrollback-limit = 65536", "test");
    config->finalize();
    host.surface->updateConfig(*config);
    std::string chunk;
    for (int i = 0; i < 1000; ++i)
        chunk += "y\r\n";
    for (int i = 0; i < 100; ++i)
        host.surface->feedOutput(chunk);
    EXPECT_LE(host.surface->scrollbackBytes(), 65536u);
    EXPECT_GT(host.surface->scrollbackLines(), 100u);
    EXPECT_EQ(host.row(0), "y");
}

TEST(Scrollback, KeepsColoursAndCombiningMarksOfOldLines)
{
    EngineTestHost host;
    host.surface->feedOutput("\x1b[31mre\x1b[0md e\xcc\x81\r\n");
    for (int i = 0; i < 30; ++i)
        host.surface->feedOutput("\r\n");
    host.surface->mouseScroll(0, 1000, 0);
    EXPECT_EQ(host.row(0), "red e\xcc\x81");
}

TEST(Scrollback, ZeroLimitKeepsNothing)
{
    Scrollback scrollback(0);
    VTermScreenCell cell{};
    cell.chars[0] = 'x';
    scrollback.push(1, &cell);
    EXPECT_EQ(scrollback.lineCount(), 0u);
    EXPECT_FALSE(scrollback.pop(1, &cell));
}

TEST(Scrollback, LoweringTheLimitDropsTheOldestLines)
{
    Scrollback scrollback(1 << 20);
    std::vector<VTermScreenCell> cells(10);
    for (int i = 0; i < 100; ++i) {
        cells[0].chars[0] = std::uint32_t('0' + i % 10);
        scrollback.push(10, cells.data());
    }
    auto perLine = scrollback.bytes() / 100;
    scrollback.setLimitBytes(perLine * 10);
    EXPECT_EQ(scrollback.lineCount(), 10u);
    std::vector<VTermScreenCell> out;
    scrollback.read(0, 10, out);
    EXPECT_EQ(out[0].chars[0], std::uint32_t('0'));
}

} // namespace
} // namespace sorinex::engine
