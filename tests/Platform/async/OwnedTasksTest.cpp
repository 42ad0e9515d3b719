#include "Platform/async/OwnedTasks.h"
#include "Platform/async/Sleep.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>

using namespace std::chrono_literals;
namespace asio = boost::asio;
using dorvane::async::isCancelled;
using dorvane::async::OwnedTasks;
using dorvane::async::sleepFor;

namespace {

// An owner whose task touches its members after every wait, as models do.
struct Poller {
    explicit Poller(asio::any_io_executor executor) : tasks(std::move(executor)) {}

    void start(bool* sawCancellation)
    {
        tasks.spawn([](Poller* self, bool* sawCancellation) -> asio::awaitable<void> {
            for (;;) {
                bool failed = false;
                try {
                    co_await sleepFor(1ms);
                } catch (const boost::system::system_error&) {
                    failed = true;
                }
                if (failed && isCancelled(co_await boost::asio::this_coro::cancellation_state)) {
                    *sawCancellation = true;
                    co_return; // the owner may be gone: touch nothing
                }
                ++self->polls;
            }
        }(this, sawCancellation));
    }

    int polls = 0;
    OwnedTasks tasks; // last member: destroyed first
};

} // namespace

TEST(OwnedTasks, DestroyingTheOwnerCancelsASuspendedTaskWithoutTouchingTheOwner)
{
    asio::io_context io;
    bool sawCancellation = false;
    auto poller = std::make_unique<Poller>(io.get_executor());
    poller->start(&sawCancellation);
    // A loaded machine may need more than one slice before the first poll.
    for (int slice = 0; slice < 500 && poller->polls == 0; ++slice)
        io.run_for(20ms);
    EXPECT_GT(poller->polls, 0);
    poller.reset(); // the task is suspended in its sleep; ASan reports any later access to the poller
    io.restart();
    io.run();
    EXPECT_TRUE(sawCancellation);
}

TEST(OwnedTasks, CancellationReachesACoroutineBlockedInANetworkRead)
{
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    asio::ip::tcp::socket client(io);
    asio::ip::tcp::socket server(io);
    client.connect(acceptor.local_endpoint());
    acceptor.accept(server);

    boost::system::error_code readError;
    OwnedTasks tasks(io.get_executor());
    // Coroutine lambdas take their state as parameters: captures die with the lambda object.
    const auto id = tasks.spawn([](asio::ip::tcp::socket* socket, boost::system::error_code* error) -> asio::awaitable<void> {
        std::array<char, 16> buffer{};
        try {
            co_await socket->async_read_some(asio::buffer(buffer), asio::use_awaitable);
        } catch (const boost::system::system_error& e) {
            *error = e.code();
        }
    }(&server, &readError));
    io.run_for(10ms);
    EXPECT_TRUE(tasks.isRunning(id)); // nothing was sent: still reading
    tasks.cancel(id);
    io.run();
    EXPECT_EQ(readError, asio::error::operation_aborted);
    EXPECT_EQ(tasks.runningCount(), 0u);
}

TEST(OwnedTasks, FinishedTasksLeaveTheSet)
{
    asio::io_context io;
    OwnedTasks tasks(io.get_executor());
    int done = 0;
    for (int i = 0; i < 3; ++i) {
        tasks.spawn([](int* counter) -> asio::awaitable<void> {
            co_await sleepFor(1ms);
            ++*counter;
        }(&done));
    }
    EXPECT_EQ(tasks.runningCount(), 3u);
    io.run();
    EXPECT_EQ(done, 3);
    EXPECT_EQ(tasks.runningCount(), 0u);
}

TEST(OwnedTasks, ATaskThatThrowsDoesNotDisturbTheOthers)
{
    asio::io_context io;
    OwnedTasks tasks(io.get_executor());
    bool otherFinished = false;
    tasks.spawn([]() -> asio::awaitable<void> {
        throw std::runtime_error("boom");
        co_return;
    }(), "failing");
    tasks.spawn([](bool* finished) -> asio::awaitable<void> {
        co_await sleepFor(2ms);
        *finished = true;
    }(&otherFinished));
    io.run();
    EXPECT_TRUE(otherFinished);
}

// The set is used from outside the loop's run here, as the application's main thread uses it
// between turns of its event loop: nothing runs inline.
TEST(OwnedTasks, ATaskCancelledBeforeItFirstRunsNeverEntersItsBody)
{
    asio::io_context io;
    OwnedTasks tasks(io.get_executor());
    bool entered = false;
    const auto id = tasks.spawn([](bool* entered) -> asio::awaitable<void> {
        *entered = true; // an owner's task touches its owner here
        co_return;
    }(&entered));
    tasks.cancel(id);
    io.run();
    EXPECT_FALSE(entered);
    EXPECT_EQ(tasks.runningCount(), 0u);
}

TEST(OwnedTasks, ACancelledTaskResumingFromAFinishedWaitReadsCancelled)
{
    asio::io_context io;
    OwnedTasks tasks(io.get_executor());
    std::optional<bool> cancelledOnResume;
    const auto id = tasks.spawn([](std::optional<bool>* seen) -> asio::awaitable<void> {
        // A wait that completes without regard to cancellation, like an answer already on its way.
        co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        *seen = isCancelled(co_await asio::this_coro::cancellation_state);
    }(&cancelledOnResume));
    io.run_one(); // the task starts and waits; its wake-up is now queued
    tasks.cancel(id);
    io.run();
    ASSERT_TRUE(cancelledOnResume.has_value());
    EXPECT_TRUE(*cancelledOnResume);
}

TEST(OwnedTasks, ACancelledTaskRunsUntilItHasUnwound)
{
    asio::io_context io;
    OwnedTasks tasks(io.get_executor());
    const auto id = tasks.spawn([]() -> asio::awaitable<void> { co_await sleepFor(1h); }());
    io.run_one();
    tasks.cancel(id);
    tasks.cancel(id); // a second cancellation of the same task changes nothing
    EXPECT_TRUE(tasks.isRunning(id));
    EXPECT_EQ(tasks.runningCount(), 1u);
    io.run();
    EXPECT_FALSE(tasks.isRunning(id));
    EXPECT_EQ(tasks.runningCount(), 0u);
}
