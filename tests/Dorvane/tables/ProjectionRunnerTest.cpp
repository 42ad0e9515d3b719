#include "Dorvane/tables/ProjectionRunner.h"

#include "tests/Dorvane/tables/TableTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace dorvane::tables {
namespace {

using namespace testing;
using Semantic = CellComparator::Semantic;
using Order = CellComparator::Order;

// What the worker hands to the main thread, run when the test says so.
class MainQueue {
public:
    ProjectionRunner::PostToMain poster()
    {
        return [this](std::function<void()> f) {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(f));
        };
    }
    // Waits (bounded) until something is posted, then runs all of it.
    bool runPosted()
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            std::deque<std::function<void()>> ready;
            {
                std::lock_guard lock(mutex_);
                ready.swap(queue_);
            }
            if (!ready.empty()) {
                for (auto& f : ready)
                    f();
                return true;
            }
            if (std::chrono::steady_clock::now() > limit)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Waits (bounded) until something is posted, without running it.
    bool waitForPost()
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < limit) {
            {
                std::lock_guard lock(mutex_);
                if (!queue_.empty())
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

ResourceProjection::Intent byName(Order order = Order::forward, std::string filter = "")
{
    return {std::move(filter), false, {{0, Semantic::rowName, order}}, std::nullopt};
}

TEST(ProjectionRunnerTest, SmallListsAreProjectedAtOnce)
{
    MainQueue main;
    ProjectionRunner runner(testRules(), main.poster());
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
    ProjectionRunner runner(testRules(), main.poster(), 0); // everything goes to the worker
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
    ProjectionRunner runner(testRules(), main.poster(), 3);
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
    {
        ProjectionRunner runner(testRules(), main.poster(), 0);
        runner.published.connect([&](const watch::RowDiff&) { published = true; });
        FakeSource fake({row("a", "ns", {})}, {});
        runner.request(fake.source, byName(), {});
        ASSERT_TRUE(main.waitForPost()); // the worker's result is on its way
    }
    EXPECT_TRUE(main.runPosted());
    EXPECT_FALSE(published);
}

} // namespace
} // namespace dorvane::tables
