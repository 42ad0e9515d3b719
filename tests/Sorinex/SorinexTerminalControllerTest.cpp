#include "Sorinex/SorinexTerminalController.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

namespace sorinex {
namespace {

SorinexTerminalSize gridSize(std::int64_t columns, std::int64_t rows)
{
    return {columns, rows, 8, 16};
}

struct ControllerTest : ::testing::Test {
    boost::asio::io_context io;
    std::shared_ptr<SorinexTerminalController> controller = SorinexTerminalController::create(io.get_executor());
    std::vector<SorinexTerminalSize> sizes;

    void watchSizes()
    {
        controller->setOnSizeChange([this](const SorinexTerminalSize& size) { sizes.push_back(size); });
    }
    void runTurn()
    {
        io.restart();
        io.poll();
    }
};

TEST_F(ControllerTest, QueuesOutputUntilASurfaceBindsAndKeepsItsOrder)
{
    controller->processRemoteOutput("one");
    controller->processRemoteOutput("");
    controller->processRemoteOutput("two");
    controller->processRemoteOutput("three");
    EXPECT_EQ(controller->pendingOutputChunks, (std::vector<std::string>{"one", "two", "three"}));
    std::vector<std::string> fed;
    controller->processRemoteOutputImpl = [&](std::string_view bytes) { fed.emplace_back(bytes); };
    for (auto& chunk : std::exchange(controller->pendingOutputChunks, {}))
        controller->processRemoteOutputImpl(chunk);
    controller->processRemoteOutput("four");
    controller->processRemoteOutput("");
    EXPECT_EQ(fed, (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_TRUE(controller->pendingOutputChunks.empty());
}

TEST_F(ControllerTest, CoalescesSizeReportsIntoOneCallWithTheNewest)
{
    watchSizes();
    runTurn();
    EXPECT_TRUE(sizes.empty());
    controller->surfaceSizeDidChange(gridSize(80, 24));
    controller->surfaceSizeDidChange(gridSize(90, 24));
    controller->surfaceSizeDidChange(gridSize(100, 30));
    EXPECT_TRUE(sizes.empty());
    runTurn();
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0], gridSize(100, 30));
    controller->surfaceSizeDidChange(gridSize(100, 31));
    runTurn();
    EXPECT_EQ(sizes.size(), 2u);
}

TEST_F(ControllerTest, SettingTheHookDeliversAKnownSizeOnceToTheLatestHook)
{
    controller->surfaceSizeDidChange(gridSize(80, 24));
    runTurn();
    int first = 0;
    controller->setOnSizeChange([&](const SorinexTerminalSize&) { ++first; });
    watchSizes();
    runTurn();
    EXPECT_EQ(first, 0);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0], gridSize(80, 24));
}

TEST_F(ControllerTest, ADestroyedControllerCallsNoHook)
{
    watchSizes();
    controller->surfaceSizeDidChange(gridSize(80, 24));
    controller.reset();
    runTurn();
    EXPECT_TRUE(sizes.empty());
}

TEST_F(ControllerTest, UnboundQueriesAnswerNoneAndDiagnosticsNeverArrive)
{
    EXPECT_FALSE(controller->currentSize());
    EXPECT_FALSE(controller->visibleText());
    EXPECT_FALSE(controller->diagnostics());
    controller->focus();
    controller->blur();
    int calls = 0;
    controller->setOnDiagnosticsChange([&](const SorinexSurfaceDiagnostics&) { ++calls; });
    runTurn();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ((SorinexSurfaceDiagnostics{{"a", "b"}}).text(), "a\nb");
    EXPECT_EQ(SorinexSurfaceDiagnostics{}.text(), "");
}

} // namespace
} // namespace sorinex
