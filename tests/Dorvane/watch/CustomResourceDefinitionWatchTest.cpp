#include "Dorvane/watch/CustomResourceDefinitionWatch.h"

#include "Dorvane/client/DynamicClientError.h"
#include "Platform/async/EventLoopGroup.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/OwnedTasks.h"
#include "WatchTableBuilders.h"
#include "WatchTestSupport.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include <gtest/gtest.h>

using namespace dorvane::watch;
using namespace dorvane::watch::testing;
namespace async = dorvane::async;
using dorvane::client::ResourceKind;

namespace {

// The part of a cluster session the loop calls, with a refresh that waits 2 s and rediscovers.
class SessionDouble : public CatalogSession, public std::enable_shared_from_this<SessionDouble> {
public:
    SessionDouble(async::Clock clock, CustomResourceDefinitionWatch::Discover discover)
        : clock_(std::move(clock)), discover_(std::move(discover)), tasks_(dorvane::async::mainExecutor())
    {
    }

    void applyCatalog(std::vector<ResourceKind> kinds) override
    {
        ++applications;
        if (kinds != catalog) {
            catalog = std::move(kinds);
            ++catalogNotifications;
        }
    }
    bool hasCatalogRefreshTask() const override { return refreshTask.has_value(); }
    void startCatalogRefresh() override
    {
        ++refreshesStarted;
        refreshTask = tasks_.spawn(refresh(weak_from_this(), clock_, discover_), "catalogue refresh");
    }

    std::vector<ResourceKind> catalog;
    int applications = 0;
    int catalogNotifications = 0;
    int refreshesStarted = 0;
    int refreshesRun = 0;
    std::optional<dorvane::async::OwnedTasks::TaskId> refreshTask;

private:
    static boost::asio::awaitable<void> refresh(std::weak_ptr<SessionDouble> weak, async::Clock clock,
                                                CustomResourceDefinitionWatch::Discover discover)
    {
        co_await clock.sleep(std::chrono::seconds(2));
        if (auto self = weak.lock()) {
            ++self->refreshesRun;
            self->applyCatalog(co_await discover());
            self->refreshTask.reset();
        }
    }

    async::Clock clock_;
    CustomResourceDefinitionWatch::Discover discover_;
    dorvane::async::OwnedTasks tasks_;
};

class CustomResourceDefinitionWatchTest : public ::testing::Test {
protected:
    CustomResourceDefinitionWatchTest() : main(io.get_executor()), loop(io.get_executor())
    {
        environment.clock = clock.clock();
        environment.makeStrand = [] {
            return boost::asio::any_io_executor(
                boost::asio::make_strand(dorvane::async::EventLoopGroup::shared().context()));
        };
        session = std::make_shared<SessionDouble>(clock.clock(), discover());
    }
    ~CustomResourceDefinitionWatchTest() override
    {
        loop.cancelAll();
        drain(io);
    }

    CustomResourceDefinitionWatch::Discover discover()
    {
        return [this]() -> boost::asio::awaitable<std::vector<ResourceKind>> {
            ++discoveries;
            co_return kinds;
        };
    }
    void startLoop()
    {
        loop.spawn(CustomResourceDefinitionWatch::run(session, client, discover(), std::chrono::seconds(5),
                                                      environment));
    }
    bool waitFor(const std::function<bool()>& done) { return runUntil(io, done); }
    std::optional<async::Clock::Duration> retryPause()
    {
        for (auto d : clock.pendingBelow(std::chrono::seconds(100)))
            if (d == std::chrono::seconds(5))
                return d;
        return std::nullopt;
    }

    boost::asio::io_context io;
    dorvane::async::ScopedMainExecutor main;
    ManualClock clock;
    WatchStreamEnvironment environment;
    std::shared_ptr<ScriptedClient> client = std::make_shared<ScriptedClient>();
    std::vector<ResourceKind> kinds = {{"", "v1", "pods", "Pod", "pod", true, {"list", "watch"}, {}, {}}};
    int discoveries = 0;
    std::shared_ptr<SessionDouble> session;
    dorvane::async::OwnedTasks loop;
};

TEST_F(CustomResourceDefinitionWatchTest, ListsDiscoversThenWatchesFromTheListVersion)
{
    client->queueTable(makeTable("300", {}));
    auto response = client->queueWatch();
    startLoop();
    ASSERT_TRUE(waitFor([&] { return response->opened(); }));
    const auto list = client->listCalls().at(0);
    EXPECT_EQ(list.path, "/apis/apiextensions.k8s.io/v1/customresourcedefinitions");
    EXPECT_EQ(list.query, (Query{{"limit", "1"}}));
    EXPECT_EQ(list.accept, "application/json;as=Table;v=v1;g=meta.k8s.io");
    EXPECT_EQ(discoveries, 1);
    EXPECT_EQ(session->applications, 1);
    const auto watch = client->watchCalls().at(0);
    EXPECT_EQ(watch.query, (Query{{"allowWatchBookmarks", "true"},
                                  {"includeObject", "None"},
                                  {"resourceVersion", "300"},
                                  {"timeoutSeconds", "540"},
                                  {"watch", "1"}}));
}

TEST_F(CustomResourceDefinitionWatchTest, ABurstOfChangesStartsOneRefresh)
{
    client->queueTable(makeTable("300", {}));
    auto response = client->queueWatch();
    startLoop();
    ASSERT_TRUE(waitFor([&] { return response->opened(); }));
    response->send(bookmarkLine("301"));
    for (int i = 0; i < 10; ++i)
        response->send(watchLine(i % 2 ? "MODIFIED" : "ADDED", "", "widgets" + std::to_string(i) + ".example.com",
                                 std::to_string(302 + i)));
    ASSERT_TRUE(waitFor([&] { return session->refreshesStarted == 1 && clock.pendingBelow(std::chrono::seconds(3)).size() == 1; }));
    drain(io);
    EXPECT_EQ(session->refreshesStarted, 1);
    kinds.push_back({"example.com", "v1", "widgets", "Widget", "widget", true, {"list", "watch"}, {}, {}});
    clock.advance(std::chrono::seconds(2));
    ASSERT_TRUE(waitFor([&] { return session->refreshesRun == 1; }));
    EXPECT_EQ(session->catalog.size(), 2u);
    EXPECT_EQ(session->catalogNotifications, 2);
    // A change after the refresh starts another.
    response->send(watchLine("DELETED", "", "widgets0.example.com", "400"));
    ASSERT_TRUE(waitFor([&] { return session->refreshesStarted == 2; }));
}

TEST_F(CustomResourceDefinitionWatchTest, EveryFailureLeadsToThePauseAndAFreshCycle)
{
    struct Case {
        const char* what;
        std::function<void()> script;
    };
    const std::vector<Case> cases = {
        {"list refused", [&] { client->queueListFailure(std::make_exception_ptr(dorvane::client::DynamicClientError::httpStatus(404, "not served"))); }},
        {"no resource version", [&] { client->queueTable(makeTable(std::nullopt, {})); }},
        {"empty resource version", [&] { client->queueTable(makeTable("", {})); }},
        {"error event", [&] {
             client->queueTable(makeTable("7", {}));
             client->queueWatch()->send(errorLine(410, "too old"));
         }},
        {"normal end", [&] {
             client->queueTable(makeTable("7", {}));
             client->queueWatch()->end();
         }},
    };
    startLoop();
    std::size_t lists = 0;
    for (const auto& c : cases) {
        c.script();
        if (lists > 0)
            clock.advance(std::chrono::seconds(5));
        ++lists;
        ASSERT_TRUE(waitFor([&] { return client->listCalls().size() == lists && retryPause().has_value(); })) << c.what;
    }
    EXPECT_EQ(session->refreshesStarted, 0);
    EXPECT_EQ(discoveries, 2); // only the cycles that got a resource version
}

TEST_F(CustomResourceDefinitionWatchTest, CancellationEndsTheLoopAndItsStream)
{
    client->queueTable(makeTable("7", {}));
    auto response = client->queueWatch();
    startLoop();
    ASSERT_TRUE(waitFor([&] { return response->opened(); }));
    loop.cancelAll();
    ASSERT_TRUE(waitFor([&] { return response->readerCancelled() && clock.pendingCount() == 0; }));
    EXPECT_EQ(client->listCalls().size(), 1u);
}

TEST_F(CustomResourceDefinitionWatchTest, AGoneSessionIsLeftAlone)
{
    client->queueTable(makeTable("7", {}));
    auto response = client->queueWatch();
    std::weak_ptr<SessionDouble> weak = session;
    startLoop();
    ASSERT_TRUE(waitFor([&] { return response->opened(); }));
    session.reset();
    EXPECT_TRUE(weak.expired());
    response->send(watchLine("ADDED", "", "widgets.example.com", "8"));
    response->end();
    ASSERT_TRUE(waitFor([&] { return retryPause().has_value(); }));
}

} // namespace
