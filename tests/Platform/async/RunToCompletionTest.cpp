#include "Platform/async/RunToCompletion.h"

#include "Platform/async/OwnedTasks.h"
#include "Platform/async/Sleep.h"
#include "Platform/async/WeakOwner.h"
#include "tests/Platform/async/CapturedLog.h"
#include "tests/Platform/async/FailingTask.h"

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace asio = boost::asio;
namespace async = dorvane::async;
using dorvane::testing::CapturedLog;
using dorvane::testing::failAfterAWait;

namespace {

// A model whose tasks hold it weakly, as every owner's do.
struct Model {
    explicit Model(asio::any_io_executor executor) : tasks(std::move(executor)) {}

    std::vector<std::string> outcomes;
    async::OwnerAnchor<Model> anchor{*this};
    async::OwnedTasks tasks;
};

// A write, or a read: waits for the server's answer, then hands its result to the model if it is still there.
asio::awaitable<void> request(async::WeakOwner<Model> owner, std::string result, int* answered)
{
    co_await async::sleepFor(std::chrono::milliseconds(5));
    ++*answered;
    if (auto model = owner.lock())
        model->outcomes.push_back(std::move(result));
}

TEST(RunToCompletion, AWriteIsSeenThroughWhetherOrNotItsOwnerStays)
{
    struct Case {
        bool ownerStays;
        std::vector<std::string> outcomes;
    };
    for (const Case& c : {Case{true, {"saved"}}, Case{false, {}}}) {
        SCOPED_TRACE(c.ownerStays);
        asio::io_context io;
        int answered = 0;
        std::vector<std::string> outcomes;
        {
            auto model = std::make_unique<Model>(io.get_executor());
            async::runToCompletion(io.get_executor(), request(model->anchor.handle(), "saved", &answered), "save");
            io.poll();
            if (c.ownerStays) {
                io.run();
                outcomes = model->outcomes;
            }
        }
        io.restart();
        io.run();
        EXPECT_EQ(answered, 1); // never cancelled: the answer came in either way
        EXPECT_EQ(outcomes, c.outcomes);
    }
}

TEST(RunToCompletion, AFailureIsLoggedUnderTheTasksName)
{
    CapturedLog captured;
    asio::io_context io;
    async::runToCompletion(io.get_executor(), failAfterAWait("connection reset"), "YAML save");
    io.run();
    EXPECT_EQ(captured.lines, (std::vector<std::string>{"error YAML save ended with an error: connection reset"}));
}

// Against the write policy: a read of the owner's tasks is cancelled as the owner goes, and its
// handle no longer reaches the owner.
TEST(WeakOwner, ATaskOfTheOwnerIsCancelledWithItAndItsHandleExpires)
{
    asio::io_context io;
    int answered = 0;
    async::WeakOwner<Model> handle;
    {
        Model model(io.get_executor());
        handle = model.anchor.handle();
        model.tasks.spawn(request(handle, "loaded", &answered), "load");
        io.poll();
        EXPECT_FALSE(handle.expired());
    }
    EXPECT_TRUE(handle.expired());
    io.restart();
    io.run();
    EXPECT_EQ(answered, 0);
}

} // namespace
