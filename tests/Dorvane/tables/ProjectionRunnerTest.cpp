#include "Dorvane/tables/ProjectionRunner.h"

#include "Platform/async/MainExecutor.h"
#include "tests/Dorvane/tables/TableTestSupport.h"

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace dorvane::tables {
namespace {

using namespace testing;
using Semantic = CellComparator::Semantic;
using Order = CellComparator::Order;

// The main thread of a test: what the projections hand back waits here until the test runs it.
class MainQueue {
public:
    // Waits (bounded) until something was handed back, then runs all that is ready.
    bool runPosted()
    {
        io_.restart();
        if (io_.run_one_for(std::chrono::seconds(30)) == 0)
            return false;
        io_.poll();
        return true;
    }
    // Runs what is ready, without waiting.
    void runReady()
    {
        io_.restart();
        io_.poll();
    }

private:
    boost::asio::io_context io_;
    async::ScopedMainExecutor installed_{io_.get_executor()};
};

ResourceProjection::Intent byName(Order order = Order::forward, std::string filter = "")
{
    return {std::move(filter), false, {{0, Semantic::rowName, order}}, std::nullopt};
}

TEST(ProjectionRunnerTest, SmallListsAreProjectedAtOnce)
{
    MainQueue main;
    ProjectionRunner runner(testRules());
    std::vector<watch::RowDiff> changes;
    runner.published.connect([&](const watch::RowDiff& change) { changes.push_back(change); });
    FakeSource fake({row("b", "ns", {}), row("a", "ns", {})}, {});
    runner.request(fake.source, byName(), {});
    EXPECT_FALSE(runner.pending());
    EXPECT_EQ(names(*runner.rows()), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].inserted, (std::vector<watch::RowDiff::Range>{{0, 2}}));

    // Nothing changed: no publication.
    runner.request(fake.source, byName(), {});
    EXPECT_EQ(changes.size(), 1u);
}

TEST(ProjectionRunnerTest, LargeListsAreProjectedOffTheMainThreadAndEachChangeFollowsTheLast)
{
    MainQueue main;
    ProjectionRunner runner(testRules(), 0); // everything goes to the worker
    std::vector<std::string> shown;
    runner.published.connect([&](const watch::RowDiff&) { shown = names(*runner.rows()); });
    FakeSource fake({row("b", "ns", {}), row("a", "ns", {}), row("c", "ns", {})}, {});
    runner.request(fake.source, byName(), {});
    EXPECT_TRUE(runner.pending());
    EXPECT_TRUE(runner.rows()->empty()); // nothing is shown before the worker's result arrives
    ASSERT_TRUE(main.runPosted());
    EXPECT_FALSE(runner.pending());
    EXPECT_EQ(shown, (std::vector<std::string>{"a", "b", "c"}));

    // A burst: only the last request has to be projected, and the change leads to it from what is shown.
    runner.request(fake.source, byName(Order::reverse), {});
    runner.request(fake.source, byName(Order::forward, "c"), {});
    while (runner.pending())
        ASSERT_TRUE(main.runPosted());
    EXPECT_EQ(names(*runner.rows()), (std::vector<std::string>{"c"}));
}

TEST(ProjectionRunnerTest, ASmallRequestWaitsBehindAResultStillOnItsWay)
{
    MainQueue main;
    ProjectionRunner runner(testRules(), 3);
    std::vector<std::vector<std::string>> published;
    runner.published.connect([&](const watch::RowDiff&) { published.push_back(names(*runner.rows())); });
    FakeSource large({row("b", "ns", {}), row("a", "ns", {}), row("c", "ns", {})}, {});
    FakeSource small({row("z", "ns", {})}, {});
    runner.request(large.source, byName(), {});
    runner.request(small.source, byName(), {}); // must not overtake the large one
    while (runner.pending())
        ASSERT_TRUE(main.runPosted());
    ASSERT_FALSE(published.empty());
    EXPECT_EQ(published.back(), (std::vector<std::string>{"z"}));
}

TEST(ProjectionRunnerTest, AResultArrivingAfterTheRunnerWentIsDropped)
{
    MainQueue main;
    bool published = false;
    std::weak_ptr<const watch::RowSnapshot> projected;
    {
        ProjectionRunner runner(testRules(), 0);
        runner.published.connect([&](const watch::RowDiff&) { published = true; });
        FakeSource fake({row("a", "ns", {})}, {});
        projected = fake.source.rows;
        runner.request(fake.source, byName(), {}); // its result is on its way
    }
    // The worker lets go of what it projected, whether its result was handed over before the
    // runner went or not at all.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!projected.expired() && std::chrono::steady_clock::now() < limit) {
        main.runReady();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    main.runReady();
    EXPECT_TRUE(projected.expired());
    EXPECT_FALSE(published);
}

} // namespace
} // namespace dorvane::tables
