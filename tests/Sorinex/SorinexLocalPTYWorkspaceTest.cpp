#include "Sorinex/SorinexLocalPTYWorkspace.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <chrono>

namespace sorinex {
namespace {

using namespace std::chrono_literals;
using Workspace = SorinexLocalPTYWorkspace;

// Stands in for a process: records what the workspace sends it.
struct FakeTransport : SorinexTerminalTransport {
    struct Log {
        std::string written;
        std::vector<SorinexTransportSize> sizes;
        int terminated = 0;
        std::size_t consumed = 0;
        SorinexTransportSize startSize;
        SorinexTransportEvents events;
    };
    explicit FakeTransport(std::shared_ptr<Log> log) : log(std::move(log)) {}
    void write(std::string bytes) override { log->written += bytes; }
    void resize(SorinexTransportSize size) override { log->sizes.push_back(size); }
    void terminate() override { ++log->terminated; }
    void outputConsumed(std::size_t bytes) override { log->consumed += bytes; }
    std::shared_ptr<Log> log;
};

struct WorkspaceTest : ::testing::Test {
    boost::asio::io_context io;
    std::shared_ptr<FakeTransport::Log> log = std::make_shared<FakeTransport::Log>();
    std::optional<int> failWith;
    std::optional<std::string> failWithText;
    SorinexProcessSpec spec{"/bin/bash", {"-l"}, {}, "/"};

    std::unique_ptr<Workspace> make()
    {
        auto controller = SorinexTerminalController::create(io.get_executor());
        return std::make_unique<Workspace>(spec, controller, io.get_executor(),
            [this](const SorinexProcessSpec&, SorinexTransportSize size, SorinexTransportEvents events)
                -> std::unique_ptr<SorinexTerminalTransport> {
                if (failWith)
                    throw SorinexPTYError::unableToCreatePseudoTerminal(*failWith);
                if (failWithText)
                    throw std::runtime_error(*failWithText);
                log->startSize = size;
                log->events = std::move(events);
                return std::make_unique<FakeTransport>(log);
            });
    }
    void runTurn()
    {
        io.restart();
        io.poll();
    }
};

TEST_F(WorkspaceTest, StartsDisconnectedWithNothingKnown)
{
    auto workspace = make();
    EXPECT_EQ(workspace->status(), Workspace::Status(Workspace::Disconnected{}));
    EXPECT_EQ(workspace->statusMessage(), "Ready to start local shell.");
    EXPECT_FALSE(workspace->terminalSize());
    EXPECT_FALSE(workspace->diagnostics());
    EXPECT_FALSE(workspace->lastErrorMessage());
    EXPECT_FALSE(workspace->lastExitCode());
    EXPECT_FALSE(workspace->isRunning());
}

TEST_F(WorkspaceTest, StartNamesTheProgramAndUsesTheFallbackSize)
{
    auto workspace = make();
    std::vector<std::string> messages;
    workspace->changed.connect([&] { messages.push_back(workspace->statusMessage()); });
    workspace->start();
    EXPECT_TRUE(workspace->isRunning());
    EXPECT_EQ(workspace->statusMessage(), "Running bash.");
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Starting bash\u2026"), messages.end());
    EXPECT_EQ(log->startSize, (SorinexTransportSize{120, 34}));
}

TEST_F(WorkspaceTest, RoutesControllerInputAndSizesToTheProcess)
{
    auto workspace = make();
    workspace->start();
    auto controller = workspace->controller();
    controller->onTransportWrite(std::string_view("\x03\x1b[A", 4));
    controller->onInputText("h\xc3\xa9");
    controller->onDeleteBackward();
    EXPECT_EQ(log->written, std::string("\x03\x1b[Ah\xc3\xa9\x7f"));
    controller->surfaceSizeDidChange({100, 30, 8, 16});
    controller->surfaceSizeDidChange({100, 30, 8, 16});
    runTurn();
    EXPECT_EQ(workspace->terminalSize(), (SorinexTerminalSize{100, 30, 8, 16}));
    EXPECT_EQ(log->sizes, (std::vector<SorinexTransportSize>{{100, 30}}));
}

TEST_F(WorkspaceTest, OutputReachesTheControllerInOrderOnTheMainExecutor)
{
    auto workspace = make();
    workspace->start();
    log->events.onOutput("one ");
    log->events.onOutput("two");
    EXPECT_TRUE(workspace->controller()->pendingOutputChunks.empty());
    runTurn();
    EXPECT_EQ(workspace->controller()->pendingOutputChunks, (std::vector<std::string>{"one ", "two"}));
    // Handed on, so the process may read more.
    EXPECT_EQ(log->consumed, 7u);
}

TEST_F(WorkspaceTest, ExitReportsTheCodeAndDisconnects)
{
    auto workspace = make();
    workspace->start();
    log->events.onExit(0);
    runTurn();
    EXPECT_EQ(workspace->status(), Workspace::Status(Workspace::Disconnected{}));
    EXPECT_EQ(workspace->lastExitCode(), 0);
    EXPECT_EQ(workspace->statusMessage(), "Local shell exited with code 0.");
    EXPECT_FALSE(workspace->hasProcess());
}

TEST_F(WorkspaceTest, FailureBecomesStateAndStopKeepsTheError)
{
    failWith = 24;
    auto workspace = make();
    workspace->start();
    EXPECT_EQ(workspace->status(), Workspace::Status(Workspace::Failed{"Could not create a pseudo terminal. errno=24"}));
    EXPECT_EQ(workspace->statusMessage(), "Local shell failed: Could not create a pseudo terminal. errno=24");
    EXPECT_EQ(workspace->lastErrorMessage(), "Could not create a pseudo terminal. errno=24");
    workspace->stop();
    EXPECT_EQ(workspace->status(), Workspace::Status(Workspace::Disconnected{}));
    EXPECT_EQ(workspace->statusMessage(), "Disconnected.");
    EXPECT_TRUE(workspace->lastErrorMessage());
    failWith.reset();
    workspace->toggle();
    EXPECT_TRUE(workspace->isRunning());
    EXPECT_FALSE(workspace->lastErrorMessage());

    // Any other failure of the start is state as well, never an exception to the caller.
    workspace->stop();
    failWithText = "out of file descriptors";
    EXPECT_NO_THROW(workspace->start());
    EXPECT_EQ(workspace->statusMessage(), "Local shell failed: out of file descriptors");
}

TEST_F(WorkspaceTest, StoppingARunningShellDisconnectsAtOnceAndIgnoresItsLateExit)
{
    auto workspace = make();
    workspace->start();
    auto events = log->events;
    workspace->toggle();
    EXPECT_EQ(log->terminated, 1);
    EXPECT_EQ(workspace->status(), Workspace::Status(Workspace::Disconnected{}));
    EXPECT_EQ(workspace->statusMessage(), "Disconnected.");
    events.onExit(129);
    runTurn();
    EXPECT_FALSE(workspace->lastExitCode());
    EXPECT_EQ(workspace->statusMessage(), "Disconnected.");
}

TEST_F(WorkspaceTest, UnchangedValuesNotifyNobody)
{
    auto workspace = make();
    int notifications = 0;
    workspace->changed.connect([&] { ++notifications; });
    workspace->stop();
    EXPECT_EQ(notifications, 1); // only the message changed
    workspace->stop();
    EXPECT_EQ(notifications, 1);
    workspace->write("dropped");
    workspace->resize(10, 10);
    EXPECT_EQ(notifications, 1);
}

TEST_F(WorkspaceTest, ADestroyedWorkspaceIgnoresLateEvents)
{
    auto workspace = make();
    workspace->start();
    auto events = log->events;
    workspace.reset();
    events.onExit(0);
    events.onOutput("late");
    runTurn();
    SUCCEED();
}

TEST(SorinexLocalPTYWorkspaceLive, RunsARealShellToItsExit)
{
    boost::asio::io_context io;
    SorinexLocalPTYWorkspace workspace(SorinexProcessSpec{"/bin/sh", {"-c", "printf 'hi'; exit 4"}, {}, "/"}, io.get_executor());
    workspace.start();
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!workspace.lastExitCode() && std::chrono::steady_clock::now() < deadline) {
        io.restart();
        io.run_for(20ms);
    }
    EXPECT_EQ(workspace.lastExitCode(), 4);
    EXPECT_EQ(workspace.statusMessage(), "Local shell exited with code 4.");
    std::string output;
    for (const auto& chunk : workspace.controller()->pendingOutputChunks)
        output += chunk;
    EXPECT_EQ(output, "hi");
}

TEST(SorinexProcessSpec, DefaultShellFollowsShellAndHome)
{
    std::string shell = std::getenv("SHELL") ? std::getenv("SHELL") : "";
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("SHELL", "/bin/bash", 1);
    ::setenv("HOME", "/tmp", 1);
    auto spec = SorinexProcessSpec::defaultShell();
    EXPECT_EQ(spec.executable, "/bin/bash");
    EXPECT_EQ(spec.arguments, (std::vector<std::string>{"-l"}));
    EXPECT_EQ(spec.workingDirectory, "/tmp");
    ::setenv("SHELL", "", 1);
    EXPECT_EQ(SorinexProcessSpec::defaultShell().executable, "/bin/zsh");
    ::setenv("SHELL", shell.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
}

} // namespace
} // namespace sorinex
