#include "Dorvane/fleet/FleetScheduler.h"

#include "tests/Dorvane/TestLoop.h"
#include "tests/Dorvane/fleet/FleetTestProbes.h"

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <set>

namespace dorvane::fleet {
namespace {

using dorvane::testing::drain;
using dorvane::testing::runUntil;
using testing::ProbeGate;

std::vector<std::string> names(int count)
{
    std::vector<std::string> made;
    for (int i = 0; i < count; ++i)
        made.push_back("ctx-" + std::to_string(i));
    return made;
}

class FleetSchedulerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scheduler = FleetScheduler::create(
            [this](const std::string& name) -> std::optional<kube::ClientConfiguration> {
                if (unconfigured.contains(name))
                    return std::nullopt;
                kube::ClientConfiguration config;
                config.server = "https://127.0.0.1:1";
                return config;
            },
            testing::gatedProbes(gate),
            [this](const std::string& name, const FleetProbe::Outcome& outcome) {
                results.emplace_back(name, outcome);
            },
            io.get_executor());
    }

    std::vector<std::string> reported() const
    {
        std::vector<std::string> out;
        for (const auto& [name, outcome] : results)
            out.push_back(name);
        return out;
    }

    // Lets `name` finish and runs the loop until its slot is free again.
    void finish(const std::string& name)
    {
        ASSERT_TRUE(gate->release(name)) << name << " was not in flight";
        drain(io);
    }

    boost::asio::io_context io;
    dorvane::testing::SettleOnExit settle{io};
    std::shared_ptr<ProbeGate> gate = std::make_shared<ProbeGate>();
    std::set<std::string> unconfigured;
    std::vector<std::pair<std::string, FleetProbe::Outcome>> results;
    std::shared_ptr<FleetScheduler> scheduler;

    void TearDown() override
    {
        scheduler->stop();
        for (auto& [name, timer] : gate->waiting)
            timer->cancel();
        drain(io);
        scheduler.reset();
    }
};

TEST_F(FleetSchedulerTest, StartsFourAtOnceAndEachCompletionStartsTheNextInListOrder)
{
    scheduler->schedule(names(10));
    drain(io);
    EXPECT_EQ(gate->started, (std::vector<std::string>{"ctx-0", "ctx-1", "ctx-2", "ctx-3"}));
    finish("ctx-2");
    EXPECT_EQ(gate->started.back(), "ctx-4");
    for (int i : {0, 1, 3, 4, 5, 6, 7, 8, 9})
        finish("ctx-" + std::to_string(i));
    EXPECT_EQ(gate->started, names(10));
    EXPECT_EQ(gate->peak, 4);
    EXPECT_EQ(reported().size(), 10u);
    EXPECT_EQ(scheduler->inFlight(), 0u);
}

TEST_F(FleetSchedulerTest, ARepeatedNameIsProbedOnceAndAnUnconfiguredOneIsReportedWithoutASlot)
{
    unconfigured = {"broken"};
    scheduler->schedule({"a", "broken", "a", "b"});
    drain(io);
    EXPECT_EQ(gate->started, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].first, "broken");
    EXPECT_EQ(results[0].second, FleetProbe::Outcome(FleetProbe::Unreachable::of(FleetProbe::Unreachable::Kind::config)));
}

TEST_F(FleetSchedulerTest, RescheduledWorkWaitsForTheCancelledProbesAndTheirResultsAreDropped)
{
    scheduler->schedule(names(4));
    drain(io);
    scheduler->schedule({"new-0", "new-1"});
    drain(io);
    // The cancelled probes end at once (their waits are cancelled) and free their slots.
    EXPECT_TRUE(runUntil(io, [&] { return gate->started.size() == 6; }));
    EXPECT_TRUE(results.empty());
    EXPECT_LE(gate->peak, 4);
    finish("new-0");
    EXPECT_EQ(reported(), (std::vector<std::string>{"new-0"}));
}

TEST_F(FleetSchedulerTest, AReprobeInFlightDropsTheOldResultAndQueuesTheNameLast)
{
    scheduler->schedule(names(6));
    drain(io);
    scheduler->reprobe("ctx-1");
    EXPECT_TRUE(runUntil(io, [&] { return gate->started.size() == 5; }));
    // The freed slot went to the next name in the queue, not to the re-probe queued last.
    EXPECT_EQ(gate->started.back(), "ctx-4");
    EXPECT_TRUE(results.empty());
    finish("ctx-0");
    EXPECT_EQ(gate->started.back(), "ctx-5");
    finish("ctx-5");
    EXPECT_EQ(gate->started.back(), "ctx-1");
    finish("ctx-1");
    EXPECT_EQ(reported(), (std::vector<std::string>{"ctx-0", "ctx-5", "ctx-1"}));
}

TEST_F(FleetSchedulerTest, ReprobeOfANameNeverScheduledProbesIt)
{
    scheduler->reprobe("lonely");
    drain(io);
    finish("lonely");
    EXPECT_EQ(reported(), (std::vector<std::string>{"lonely"}));
}

TEST_F(FleetSchedulerTest, RetainKeepsTheNamesInTheSetAndNeverReportsTheOthers)
{
    scheduler->schedule(names(6));
    drain(io);
    scheduler->retain({"ctx-0", "ctx-5"});
    EXPECT_TRUE(runUntil(io, [&] { return gate->started.size() == 5; }));
    EXPECT_EQ(gate->started.back(), "ctx-5");
    finish("ctx-0");
    finish("ctx-5");
    EXPECT_EQ(reported(), (std::vector<std::string>{"ctx-0", "ctx-5"}));
    EXPECT_EQ(scheduler->inFlight(), 0u);
    EXPECT_EQ(scheduler->queued(), 0u);
}

TEST_F(FleetSchedulerTest, AfterStopNothingIsReportedAndNothingStarts)
{
    scheduler->schedule(names(8));
    drain(io);
    scheduler->stop();
    EXPECT_TRUE(runUntil(io, [&] { return scheduler->inFlight() == 0; }));
    EXPECT_EQ(gate->started.size(), 4u);
    EXPECT_TRUE(results.empty());
}

TEST_F(FleetSchedulerTest, StopBeforeTheProbesBeganStillFreesTheirSlots)
{
    scheduler->schedule(names(4));
    scheduler->stop();
    drain(io);
    EXPECT_EQ(scheduler->inFlight(), 0u);
    scheduler->schedule({"again"});
    drain(io);
    EXPECT_EQ(gate->started.back(), "again");
}

} // namespace
} // namespace dorvane::fleet
