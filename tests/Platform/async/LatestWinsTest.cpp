#include "Platform/async/LatestWins.h"

#include "Platform/async/MainExecutor.h"
#include "tests/Platform/async/CapturedLog.h"

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
using dorvane::async::LatestWins;
using dorvane::testing::CapturedLog;

namespace {

// The main loop and a worker loop, both run by the test, so that it decides when work runs and
// when its results land.
class Loops : public ::testing::Test {
protected:
    // Runs what is ready on the worker, then what is ready on the main loop.
    void step()
    {
        worker.restart();
        worker.poll();
        main.restart();
        main.poll();
    }

    std::unique_ptr<LatestWins> makeBuilds()
    {
        return std::make_unique<LatestWins>([this] { return worker.get_executor(); }, "test build");
    }

    // A piece of work that notes that it ran, and a landing that notes what landed.
    auto work(std::string name)
    {
        return [this, name] {
            ran.push_back(name);
            return name;
        };
    }
    auto land()
    {
        return [this](std::string result) { landed.push_back(std::move(result)); };
    }

    asio::io_context main;
    dorvane::async::ScopedMainExecutor installed{main.get_executor()};
    asio::io_context worker;
    std::vector<std::string> ran;
    std::vector<std::string> landed;
};

TEST_F(Loops, RequestsMadeWhileOneIsInFlightWaitAndOnlyTheLatestRuns)
{
    auto builds = makeBuilds();
    builds->submit(work("a"), land());
    builds->submit(work("b"), land());
    builds->submit(work("c"), land());
    EXPECT_TRUE(builds->busy());
    worker.poll();
    EXPECT_EQ(ran, (std::vector<std::string>{"a"})); // one in flight: the others wait for it to land
    for (int round = 0; round < 4; ++round)
        step();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(landed, (std::vector<std::string>{"a", "c"}));
    EXPECT_FALSE(builds->busy());
}

TEST_F(Loops, AResultWhoseOwnerWentIsDroppedAndFreed)
{
    auto builds = makeBuilds();
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> watched = token;
    bool landedAfterOwner = false;
    builds->submit([token = std::move(token)] { return token; },
                   [&](std::shared_ptr<int>) { landedAfterOwner = true; });
    worker.poll(); // the result is on its way to the main loop
    builds.reset();
    main.run();
    EXPECT_FALSE(landedAfterOwner);
    // Freed on the release thread, soon.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!watched.expired() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(watched.expired());
}

TEST_F(Loops, WorkThatEndsAfterItsOwnerWentHandsNothingToTheMainLoop)
{
    // In a test the main loop may go right after the owner: a late result must not reach for it.
    auto builds = makeBuilds();
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> watched = token;
    builds->submit([token = std::move(token)] { return token; }, [](std::shared_ptr<int>) {});
    builds.reset();
    worker.poll();
    EXPECT_EQ(main.poll(), 0U);
    EXPECT_TRUE(watched.expired());
}

TEST_F(Loops, AMainLoopRunUntilItHasNoWorkWaitsForTheLanding)
{
    auto builds = makeBuilds();
    builds->submit(work("a"), land());
    std::thread late([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        worker.run();
    });
    main.run();
    late.join();
    EXPECT_EQ(landed, (std::vector<std::string>{"a"}));
}

TEST_F(Loops, ACancelledRequestNeverLandsAndTheNextStartsAtOnce)
{
    auto builds = makeBuilds();
    builds->submit(work("a"), land());
    builds->submit(work("b"), land());
    builds->cancel();
    EXPECT_FALSE(builds->busy());
    builds->submit(work("c"), land());
    for (int round = 0; round < 3; ++round)
        step();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(landed, (std::vector<std::string>{"c"}));
}

TEST_F(Loops, AFailingPieceOfWorkIsLoggedUnderItsNameAndTheWaitingOneFollows)
{
    CapturedLog captured;
    auto builds = makeBuilds();
    builds->submit([]() -> std::string { throw std::runtime_error("out of rows"); }, land());
    builds->submit(work("b"), land());
    for (int round = 0; round < 3; ++round)
        step();
    EXPECT_EQ(landed, (std::vector<std::string>{"b"}));
    EXPECT_EQ(captured.lines, (std::vector<std::string>{"error test build ended with an error: out of rows"}));
}

} // namespace
