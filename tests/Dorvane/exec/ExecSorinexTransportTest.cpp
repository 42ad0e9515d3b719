#include "Dorvane/exec/ExecSorinexTransport.h"

#include "tests/Dorvane/streaming/ExecPodFixture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using dorvane::streaming::ExecExitStatus;
using dorvane::streaming::ExecSession;
using dorvane::exec::ExecSorinexTransport;
using dorvane::streaming::KubeWebSocket;

namespace {

using namespace std::chrono_literals;

// What the terminal side has been handed, from the relay's thread.
class Terminal {
public:
    sorinex::SorinexTransportEvents events()
    {
        return {[this](std::string chunk) {
                    std::scoped_lock lock(mutex_);
                    output_ += chunk;
                    chunks_.push_back(std::move(chunk));
                    changed_.notify_all();
                },
                [this](std::int32_t code) {
                    std::scoped_lock lock(mutex_);
                    exits_.push_back(code);
                    changed_.notify_all();
                }};
    }

    bool waitForOutput(const std::string& text, std::chrono::milliseconds bound = 30s)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return output_.find(text) != std::string::npos; });
    }
    std::vector<std::int32_t> waitForExit()
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 30s, [&] { return !exits_.empty(); });
        return exits_;
    }
    std::size_t chunks() const
    {
        std::scoped_lock lock(mutex_);
        return chunks_.size();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string output_;
    std::vector<std::string> chunks_;
    std::vector<std::int32_t> exits_;
};

class ExecSorinexTransportTest : public streamingtest::ExecPodFixture {
protected:
    Terminal terminal;
};

TEST(ExecSorinexTransportCodes, MapsTheExitStatusToACode)
{
    EXPECT_EQ(ExecSorinexTransport::exitCodeOf({true, 0, std::nullopt}), 0);
    EXPECT_EQ(ExecSorinexTransport::exitCodeOf({false, 3, "m"}), 3);
    EXPECT_EQ(ExecSorinexTransport::exitCodeOf({false, std::int64_t(1) << 40, std::nullopt}), INT32_MAX);
    EXPECT_EQ(ExecSorinexTransport::exitCodeOf({false, std::nullopt, "failed to start"}), -1);
    EXPECT_EQ(ExecSorinexTransport::exitCodeOf({}), -1);
}

TEST_F(ExecSorinexTransportTest, DrivesAPodShellAsATerminalTransport)
{
    ExecSorinexTransport transport(openShell(), terminal.events());
    ASSERT_TRUE(terminal.waitForOutput("$ "));
    transport.resize({132, 40});
    transport.write("stty size\r");
    ASSERT_TRUE(terminal.waitForOutput("40 132\r\n"));
    transport.write("exit 3\r");
    EXPECT_EQ(terminal.waitForExit(), std::vector<std::int32_t>{3});
    transport.write("ignored after the end\r");
}

TEST_F(ExecSorinexTransportTest, HoldsOutputBackUntilTheOwnerHasConsumedIt)
{
    ExecSorinexTransport transport(openShell(), terminal.events(), 2);
    ASSERT_TRUE(terminal.waitForOutput("$ "));
    transport.write("echo held\r");
    // The prompt fills the window: the echo stays behind however long it has been here.
    EXPECT_FALSE(terminal.waitForOutput("held", 300ms));
    EXPECT_EQ(terminal.chunks(), 1u);
    // Each consumption lets one more chunk through, until the whole reply and the next prompt are in.
    bool complete = false;
    for (int i = 0; i < 600 && !complete; ++i) {
        transport.outputConsumed(SIZE_MAX);
        complete = terminal.waitForOutput("held\r\n$ ", 50ms);
    }
    EXPECT_TRUE(complete);
}

TEST_F(ExecSorinexTransportTest, TerminatingReportsTheEndOnce)
{
    ExecSorinexTransport transport(openShell(), terminal.events());
    ASSERT_TRUE(terminal.waitForOutput("$ "));
    transport.terminate();
    transport.terminate();
    EXPECT_EQ(terminal.waitForExit(), std::vector<std::int32_t>{-1});
}

TEST_F(ExecSorinexTransportTest, ReleasedByItsOwnOutputHandlerItReportsNothingMore)
{
    std::mutex mutex;
    std::condition_variable released;
    std::unique_ptr<ExecSorinexTransport> transport;
    int outputs = 0;
    int exits = 0;
    bool gone = false;
    sorinex::SorinexTransportEvents events{[&](std::string) {
                                               std::scoped_lock lock(mutex);
                                               ++outputs;
                                               transport.reset(); // on the relay's thread, mid-event
                                               gone = true;
                                               released.notify_all();
                                           },
                                           [&](std::int32_t) {
                                               std::scoped_lock lock(mutex);
                                               ++exits;
                                           }};
    {
        std::scoped_lock lock(mutex);
        transport = std::make_unique<ExecSorinexTransport>(openShell(), std::move(events));
    }
    std::unique_lock lock(mutex);
    ASSERT_TRUE(released.wait_for(lock, 30s, [&] { return gone; }));
    // The closed shell would have reported its exit by now.
    released.wait_for(lock, 300ms, [&] { return exits > 0; });
    EXPECT_EQ(outputs, 1);
    EXPECT_EQ(exits, 0);
}

} // namespace
