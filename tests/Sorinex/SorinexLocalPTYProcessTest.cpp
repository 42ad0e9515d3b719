#include "Sorinex/SorinexLocalPTYProcess.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace sorinex {
namespace {

using namespace std::chrono_literals;

// Collects what a process reports on its own thread.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::string output;
    std::optional<std::int32_t> exitCode;

    SorinexTransportEvents events()
    {
        return {[this](std::string chunk) {
                    std::lock_guard lock(mutex);
                    output += chunk;
                    changed.notify_all();
                },
            [this](std::int32_t code) {
                std::lock_guard lock(mutex);
                exitCode = code;
                changed.notify_all();
            }};
    }
    bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = 30s)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, done);
    }
    bool waitForOutput(const std::string& text) { return waitFor([&] { return output.find(text) != std::string::npos; }); }
    bool waitForExit() { return waitFor([&] { return exitCode.has_value(); }); }
};

SorinexProcessSpec shell(std::string script)
{
    return {"/bin/sh", {"-c", std::move(script)}, {}, "/"};
}

TEST(SorinexLocalPTYProcess, RunsTheProgramAndReportsItsExitCode)
{
    for (auto [script, expected] : std::vector<std::pair<std::string, int>>{
             {"echo hello; exit 3", 3}, {"kill -9 $$", 137}, {"exit 0", 0}}) {
        Recorder recorder;
        SorinexLocalPTYProcess process;
        process.events = recorder.events();
        process.start(shell(script), {80, 24});
        ASSERT_TRUE(recorder.waitForExit()) << script;
        EXPECT_EQ(*recorder.exitCode, expected) << script;
        if (expected == 3) {
            EXPECT_NE(recorder.output.find("hello"), std::string::npos);
        }
    }
}

TEST(SorinexLocalPTYProcess, ChildEnvironmentIsFixedSortedAndOverriddenByTheSpec)
{
    ::setenv("NO_COLOR", "1", 1);
    auto plain = localPTYEnvironment({});
    EXPECT_TRUE(std::is_sorted(plain.begin(), plain.end(), [](const std::string& a, const std::string& b) {
        return a.substr(0, a.find('=')) < b.substr(0, b.find('='));
    }));
    auto has = [](const std::vector<std::string>& env, const std::string& entry) {
        return std::find(env.begin(), env.end(), entry) != env.end();
    };
    EXPECT_TRUE(has(plain, "TERM=xterm-256color"));
    EXPECT_TRUE(has(plain, "COLORTERM=truecolor"));
    EXPECT_TRUE(has(plain, "TERM_PROGRAM=Sorinex"));
    EXPECT_TRUE(has(plain, "PATH=" + accountHomeDirectory() + "/.opencode/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin"));
    EXPECT_FALSE(std::any_of(plain.begin(), plain.end(), [](const std::string& e) { return e.starts_with("NO_COLOR="); }));
    auto custom = localPTYEnvironment({{"PATH", "/only"}, {"NO_COLOR", "yes"}});
    EXPECT_TRUE(has(custom, "PATH=/only"));
    EXPECT_TRUE(has(custom, "NO_COLOR=yes"));
    ::unsetenv("NO_COLOR");

    Recorder recorder;
    SorinexLocalPTYProcess process;
    process.events = recorder.events();
    auto spec = shell("echo \"[$TERM|$MARK]\"");
    spec.environment = {{"MARK", "set"}};
    process.start(spec, {80, 24});
    EXPECT_TRUE(recorder.waitForOutput("[xterm-256color|set]"));
}

TEST(SorinexLocalPTYProcess, StartFailuresExplainThemselvesInTheTerminal)
{
    Recorder missingDirectory;
    SorinexLocalPTYProcess first;
    first.events = missingDirectory.events();
    first.start({"/bin/sh", {}, {}, "/no/such/folder"}, {80, 24});
    ASSERT_TRUE(missingDirectory.waitForExit());
    EXPECT_EQ(*missingDirectory.exitCode, 1);
    EXPECT_NE(missingDirectory.output.find("Sorinex local PTY could not change into the working directory: "
                                           "/no/such/folder (No such file or directory)."),
        std::string::npos)
        << missingDirectory.output;

    Recorder missingProgram;
    SorinexLocalPTYProcess second;
    second.events = missingProgram.events();
    second.start({"/no/such/shellx", {}, {}, "/"}, {80, 24});
    ASSERT_TRUE(missingProgram.waitForExit());
    EXPECT_EQ(*missingProgram.exitCode, 127);
    EXPECT_NE(missingProgram.output.find("Sorinex local PTY failed to launch shellx: No such file or directory."),
        std::string::npos)
        << missingProgram.output;
}

TEST(SorinexLocalPTYProcess, WindowSizeIsClampedAndFollowsResizes)
{
    Recorder recorder;
    SorinexLocalPTYProcess process;
    process.events = recorder.events();
    process.resize({10, 10});
    EXPECT_EQ(process.lastRequestedSize(), (SorinexTransportSize{10, 10}));
    process.start(shell("stty size; read line; stty size; read line; stty size"), {0, 0});
    ASSERT_TRUE(recorder.waitForOutput("1 1"));
    process.resize({100000, 50});
    process.write("\r");
    ASSERT_TRUE(recorder.waitForOutput("50 65535"));
    process.resize({100, 30});
    process.resize({101, 31});
    process.write("\r");
    ASSERT_TRUE(recorder.waitForOutput("31 101"));
}

TEST(SorinexLocalPTYProcess, ALargePasteIntoCatNeitherHangsNorLosesBytes)
{
    Recorder recorder;
    SorinexLocalPTYProcess process;
    process.events = recorder.events();
    // Raw mode: the terminal's line discipline would otherwise cap a line at 4096 bytes.
    process.start(shell("stty raw -echo; echo ready; head -c 1000000 | wc -c"), {80, 24});
    ASSERT_TRUE(recorder.waitForOutput("ready"));
    std::string payload(1'000'000, 'x');
    for (std::size_t i = 0; i < payload.size(); i += 65536)
        process.write(payload.substr(i, 65536));
    ASSERT_TRUE(recorder.waitForExit());
    EXPECT_NE(recorder.output.find("1000000"), std::string::npos) << recorder.output.substr(0, 200);
    EXPECT_EQ(*recorder.exitCode, 0);
}

TEST(SorinexLocalPTYProcess, EchoedOutputKeepsFlowingWhileInputWaitsForRoom)
{
    // cat echoes everything back: a writer that stopped reading would deadlock with it.
    Recorder recorder;
    SorinexLocalPTYProcess process;
    process.events = recorder.events();
    process.start(shell("stty raw; echo ready; cat"), {80, 24});
    ASSERT_TRUE(recorder.waitForOutput("ready"));
    std::string payload(400'000, 'z');
    payload += "END";
    process.write(payload);
    EXPECT_TRUE(recorder.waitFor([&] { return recorder.output.find("END") != std::string::npos; }));
}

TEST(SorinexLocalPTYProcess, AFloodWaitsAtItsSourceWhileOutputIsNotConsumed)
{
    Recorder recorder;
    SorinexLocalPTYProcess process;
    process.outputWindow = 64 * 1024;
    process.events = recorder.events();
    process.start(shell("stty raw -echo; yes | head -c 2000000"), {80, 24});
    ASSERT_TRUE(recorder.waitFor([&] { return recorder.output.size() >= 64 * 1024; }));
    // Nothing acknowledged: the reader has stopped at its window.
    std::this_thread::sleep_for(300ms);
    {
        std::lock_guard lock(recorder.mutex);
        EXPECT_LE(recorder.output.size(), 64u * 1024 + 4096);
        EXPECT_FALSE(recorder.exitCode);
    }
    std::size_t acknowledged = 0;
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::size_t received;
        bool done;
        {
            std::lock_guard lock(recorder.mutex);
            received = recorder.output.size();
            done = recorder.exitCode.has_value();
        }
        if (done)
            break;
        process.outputConsumed(received - acknowledged);
        acknowledged = received;
        recorder.waitFor([&] { return recorder.output.size() > received || recorder.exitCode; }, 1s);
    }
    ASSERT_TRUE(recorder.exitCode);
    EXPECT_EQ(std::count(recorder.output.begin(), recorder.output.end(), 'y'), 1000000);
}

TEST(SorinexLocalPTYProcess, TerminateHangsUpThenEscalates)
{
    Recorder hangup;
    SorinexLocalPTYProcess plain;
    plain.events = hangup.events();
    plain.start(shell("echo ready; exec sleep 60"), {80, 24});
    ASSERT_TRUE(hangup.waitForOutput("ready"));
    plain.terminate();
    ASSERT_TRUE(hangup.waitForExit());
    EXPECT_EQ(*hangup.exitCode, 128 + SIGHUP);

    Recorder stubborn;
    SorinexLocalPTYProcess process;
    process.terminationGrace = 200ms;
    process.events = stubborn.events();
    process.start(shell("trap '' HUP TERM; echo ready; while :; do sleep 0.05; done"), {80, 24});
    ASSERT_TRUE(stubborn.waitForOutput("ready"));
    process.terminate();
    ASSERT_TRUE(stubborn.waitForExit());
    EXPECT_EQ(*stubborn.exitCode, 128 + SIGKILL);
}

TEST(SorinexLocalPTYProcess, ReleaseReturnsAtOnceReapsTheChildAndReportsNothing)
{
    Recorder recorder;
    pid_t child = 0;
    {
        SorinexLocalPTYProcess process;
        process.terminationGrace = 100ms;
        process.events = recorder.events();
        process.start(shell("trap '' HUP TERM; echo ready; while :; do sleep 0.05; done"), {80, 24});
        ASSERT_TRUE(recorder.waitForOutput("ready"));
        child = process.childPid();
    }
    // Reaped in the background: the pid stops existing without anyone waiting here.
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (::kill(child, 0) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_NE(::kill(child, 0), 0);
    EXPECT_FALSE(recorder.exitCode);
}

TEST(SorinexLocalPTYProcess, WritesBeforeStartOrEmptyDoNothing)
{
    SorinexLocalPTYProcess process;
    process.write("ignored");
    process.terminate();
    EXPECT_EQ(process.childPid(), 0);
    EXPECT_EQ(process.lastRequestedSize(), SorinexLocalPTYProcess::defaultSize);
}

TEST(SorinexLocalPTYProcess, ASecondStartIsRefusedAndTheFirstChildRunsOn)
{
    Recorder recorder;
    SorinexLocalPTYProcess process;
    process.events = recorder.events();
    process.start(shell("read line; echo got $line; exit 4"), {80, 24});
    const pid_t first = process.childPid();
    EXPECT_THROW(process.start(shell("exit 9"), {80, 24}), SorinexPTYError);
    EXPECT_EQ(process.childPid(), first);
    process.write("more\n");
    ASSERT_TRUE(recorder.waitForExit());
    EXPECT_EQ(*recorder.exitCode, 4);
    EXPECT_NE(recorder.output.find("got more"), std::string::npos) << recorder.output;
}

TEST(SorinexPTYError, DescribesItself)
{
    EXPECT_EQ(SorinexPTYError::unableToCreatePseudoTerminal(24).description(),
        "Could not create a pseudo terminal. errno=24");
    EXPECT_EQ(SorinexPTYError::unableToLaunch("no").description(), "no");
}

} // namespace
} // namespace sorinex
