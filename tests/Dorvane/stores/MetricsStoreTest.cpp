/*
 * Exercises MetricsStore against a test API server that serves pod and node usage under
 * metrics.k8s.io. The fixture spawns the store's coroutines on its io_context, and a test pumps
 * that context with runUntil until a condition holds. The store sleeps through a ManualSleep, so a
 * polling loop parks after a poll until the test wakes it and no poll period passes in real time.
 * A test therefore waits for the loop to be asleep, or ended, before it reads samples,
 * availability or the server's request record.
 */
#include "Dorvane/stores/MetricsStore.h"

#include "Platform/kube/ClientConfigurationBuilder.h"
#include "Platform/kube/KubeConfigLoader.h"
#include "tests/Dorvane/TestLoop.h"
#include "tests/Platform/async/CapturedLog.h"
#include "tests/support/TestApiServer.h"
#include "tests/support/async/TestTask.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <list>
#include <random>

namespace asio = boost::asio;
namespace fs = std::filesystem;
using dorvane::MetricsStore;
using Sample = MetricsStore::Sample;
using namespace std::chrono_literals;

namespace {

using kubetest::TestTask;

// The setters compare before they notify. An empty store already holds nullopt and two empty maps,
// so the first three calls stay silent.
TEST(MetricsStoreProperties, AssigningAnEqualValueIsSilent)
{
    MetricsStore store;
    int notifications = 0;
    store.availableChanged.connect([&] { ++notifications; });
    store.podSamplesChanged.connect([&] { ++notifications; });
    store.nodeSamplesChanged.connect([&] { ++notifications; });
    store.setAvailable(std::nullopt);
    store.setPodSamples({});
    store.setNodeSamples({});
    EXPECT_EQ(notifications, 0);
    // Three of these five calls change something: unknown to false, no samples to {1, 2}, and {1,
    // 2} to {1, 3}. The two repeats add nothing, which gives the count of 3.
    store.setAvailable(false);
    store.setAvailable(false);
    store.setPodSamples({{"a/b", Sample{1, 2}}});
    store.setPodSamples({{"a/b", Sample{1, 2}}});
    store.setPodSamples({{"a/b", Sample{1, 3}}});
    EXPECT_EQ(notifications, 3);
    // The slash is kept even for an empty namespace, so a pod without one still gets a well-formed
    // key.
    EXPECT_EQ(MetricsStore::podKey("", "web-0"), "/web-0");
    EXPECT_EQ(MetricsStore::podKey("default", "web-0"), "default/web-0");
}

// A sleep that lasts until the test wakes it, recording what it was asked to wait.
class ManualSleep {
public:
    // The returned function holds a pointer to this object, so the object must outlive whatever
    // sleeps through it.
    MetricsStore::SleepFunction function()
    {
        return [this](MetricsStore::Duration duration) { return sleep(duration); };
    }
    std::size_t waiting() const { return timers_.size(); }
    // Cancelling only queues the completions. The sleeping coroutines resume, and unlist their
    // timers, when the io_context next runs, so the list does not change under this loop.
    void wakeAll()
    {
        for (auto* timer : timers_)
            timer->cancel();
    }
    // Grows by one per sleep and is not cleared, so its size tells a new sleep from one that was
    // already there.
    std::vector<MetricsStore::Duration> requested;

private:
    asio::awaitable<void> sleep(MetricsStore::Duration duration)
    {
        requested.push_back(duration);
        // The latest possible expiry means the timer does not fire by itself; the wait ends
        // through wakeAll or through cancellation of the task.
        asio::steady_timer timer(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
        // Listed only while waiting, however the wait ends (a cancelled task throws at the await).
        struct Listing {
            std::list<asio::steady_timer*>& timers;
            asio::steady_timer* timer;
            // Declared after the timer, so it is destroyed first and the pointer leaves the list
            // while the timer still exists.
            ~Listing() { timers.remove(timer); }
        } listing{timers_, &timer};
        timers_.push_back(&timer);
        co_await timer.async_wait(asio::use_awaitable);
    }

    // Points into the frames of suspended coroutines. An entry is valid for as long as its Listing
    // lives.
    std::list<asio::steady_timer*> timers_;
};

// Owns the server, the event loop, the store and the spawned tasks of one test. Nothing progresses
// unless the test runs the io_context.
class MetricsStoreServerTest : public ::testing::Test {
protected:
    MetricsStoreServerTest()
    {
        std::random_device random;
        // The random suffix keeps test processes running at the same time out of each other's
        // folder.
        folder = fs::temp_directory_path() / ("dorvane-metrics-" + std::to_string(random()));
        fs::create_directories(folder);
        server.writeKubeconfig(folder / "config");
        config = dorvane::kube::loadKubeConfig(folder / "config");
        // One name is a prefix of the other on purpose: matching keys on "shop" instead of "shop/"
        // would also hit the pods of "shop-eu".
        for (const char* name : {"shop", "shop-eu"})
            server.seed(boost::json::object{{"apiVersion", "v1"}, {"kind", "Namespace"}, {"metadata", {{"name", name}}}});
        // A pod's sample is the sum over its two containers. shop/web uses 100m + 200m = 300m,
        // stored as 300000000 nanocores, and 1Mi + 2Mi = 3145728 bytes.
        seedPod("shop", "web", "100m", "200m");
        seedPod("shop", "db", "9m", "1m");
        seedPod("shop-eu", "web", "1", "1");
        server.seed(boost::json::object{{"apiVersion", "v1"}, {"kind", "Node"}, {"metadata", {{"name", "node-a"}}}});
        server.setNodeUsage("node-a", "487558164n", "732212Ki");
    }
    ~MetricsStoreServerTest() override
    {
        // Cancelling is only a request. The loop has to run afterwards so that the coroutines can
        // unwind while the store, the sleeper and the server still exist.
        for (auto& task : tasks)
            task.cancel();
        runUntil([&] { return std::all_of(tasks.begin(), tasks.end(), [](const TestTask& t) { return t.done(); }); });
        // Before the tasks go: a thread that completed a request onto the loop may still hold it.
        EXPECT_TRUE(dorvane::testing::settle(io));
        fs::remove_all(folder);
    }

    // Seeds the pod object and its usage separately; the container names "a" and "b" must match in
    // both.
    void seedPod(const std::string& ns, const std::string& name, const std::string& cpuA, const std::string& cpuB)
    {
        server.seed(boost::json::object{
            {"apiVersion", "v1"},
            {"kind", "Pod"},
            {"metadata", {{"name", name}, {"namespace", ns}}},
            {"spec", {{"containers", boost::json::array{{{"name", "a"}, {"image", "i"}}, {{"name", "b"}, {"image", "i"}}}}}}});
        server.setPodUsage(ns, name, {{"a", cpuA, "1Mi"}, {"b", cpuB, "2Mi"}});
    }

    dorvane::client::DynamicClient client() const
    {
        return dorvane::client::DynamicClient(dorvane::kube::makeClientConfiguration(config, "token"));
    }

    // Runs the test's io_context, standing in for the main thread, until `done` holds.
    template <typename Predicate>
    bool runUntil(Predicate done)
    {
        return dorvane::testing::runUntil(io, std::move(done));
    }

    // Counts exact matches among the requests recorded so far, so tests compare against an earlier
    // count or a known total.
    std::size_t requestsTo(const std::string& path) const
    {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            if (request.path == path)
                ++count;
        return count;
    }

    TestTask& spawn(asio::awaitable<void> body) { return tasks.emplace_back(io, std::move(body)); }

    // Lets the sleeping loop poll once more and waits until it sleeps again (or has ended).
    void nextPoll(const TestTask& task)
    {
        // Read before waking. Right after wakeAll the old timer is still listed, so waiting() == 1
        // alone would hold before the new poll had even started.
        const auto sleeps = sleeper.requested.size();
        sleeper.wakeAll();
        // Expects a single sleeping loop, since two sleepers would make waiting() 2. The done()
        // branch covers a loop that ends instead of sleeping, as after a 404. A failed ASSERT here
        // leaves this helper but not the calling test.
        ASSERT_TRUE(runUntil([&] { return (sleeper.requested.size() > sleeps && sleeper.waiting() == 1) ||
                                          task.done(); }));
    }

    kubetest::TestApiServer server;
    fs::path folder;
    dorvane::kube::KubeConfig config;
    asio::io_context io;
    ManualSleep sleeper;
    MetricsStore store{sleeper.function()};
    // Declared last and so destroyed first, because the coroutines refer to the store, the sleeper
    // and the loop above. A list keeps the references returned by spawn valid as more tasks are
    // added.
    std::list<TestTask> tasks;
};

const std::string podsOfShop = "/apis/metrics.k8s.io/v1beta1/namespaces/shop/pods";

// A check runs once and ends by itself. The second installed case shows that an earlier false is
// overwritten and does not stick.
TEST_F(MetricsStoreServerTest, AvailabilityFollowsTheMetricsApi)
{
    struct Case {
        kubetest::MetricsState state;
        bool available;
    };
    for (auto [state, available] : {Case{kubetest::MetricsState::installed, true},
                                    Case{kubetest::MetricsState::notInstalled, false},
                                    Case{kubetest::MetricsState::installed, true},
                                    Case{kubetest::MetricsState::unavailable, false}}) {
        server.setMetricsState(state);
        auto& loop = spawn(store.detectAvailability(client()));
        ASSERT_TRUE(runUntil([&] { return loop.done(); }));
        EXPECT_EQ(store.available(), available);
    }
    EXPECT_EQ(server.requests().back().path, "/apis/metrics.k8s.io/v1beta1");
    EXPECT_EQ(server.requests().back().headers.at("accept"), "application/json");
}

TEST_F(MetricsStoreServerTest, ACancelledCheckLeavesAvailabilityUnknown)
{
    kubetest::Fault slow;
    // Holds the answer back long enough for the cancel to land between the request and its
    // response.
    slow.delayBeforeHead = 500ms;
    server.setFault("/apis/metrics.k8s.io/v1beta1", slow);
    auto& loop = spawn(store.detectAvailability(client()));
    ASSERT_TRUE(runUntil([&] { return requestsTo("/apis/metrics.k8s.io/v1beta1") == 1; }));
    loop.cancel();
    ASSERT_TRUE(runUntil([&] { return loop.done(); }));
    EXPECT_EQ(store.available(), std::nullopt);
}

TEST_F(MetricsStoreServerTest, PollingANamespaceReplacesOnlyItsSamplesAndRetriesFailuresAPeriodLater)
{
    // "shop/gone" lies in the polled namespace but not in the server's answer, so it must vanish.
    // The other two must survive, "shop-eu/old" despite its similar prefix.
    store.setPodSamples({{"shop-eu/old", Sample{1, 1}}, {"other/x", Sample{2, 2}}, {"shop/gone", Sample{3, 3}}});
    store.setAvailable(true);
    int changes = 0;
    store.podSamplesChanged.connect([&] { ++changes; });

    auto& loop = spawn(store.pollPods("shop", client()));
    ASSERT_TRUE(runUntil([&] { return sleeper.waiting() == 1; }));
    // The expected sums: web 100m + 200m = 300000000 nanocores, db 9m + 1m = 10000000, and 1Mi +
    // 2Mi = 3 * 1048576 bytes for both.
    const MetricsStore::Samples expected{{"shop-eu/old", Sample{1, 1}},
                                         {"other/x", Sample{2, 2}},
                                         {"shop/web", Sample{300000000, 3 * 1048576.0}},
                                         {"shop/db", Sample{10000000, 3 * 1048576.0}}};
    EXPECT_EQ(store.podSamples(), expected);
    EXPECT_EQ(store.podSamples().at("shop/web").cpuText(), "300m");
    EXPECT_EQ(changes, 1);

    // An unchanged answer notifies nobody.
    nextPoll(loop);
    EXPECT_EQ(changes, 1);

    // A failing metrics API drops the polled namespace only; the loop sleeps its period and retries.
    server.setMetricsState(kubetest::MetricsState::unavailable);
    nextPoll(loop);
    EXPECT_EQ(store.podSamples(), (MetricsStore::Samples{{"shop-eu/old", Sample{1, 1}}, {"other/x", Sample{2, 2}}}));
    // A failed poll leaves availability alone, whereas detectAvailability reports false for the
    // same server state. While polling, only a 404 turns it off.
    EXPECT_EQ(store.available(), true);
    ASSERT_FALSE(loop.done());
    nextPoll(loop);
    EXPECT_FALSE(loop.done());

    // An undecodable answer counts as a failure too.
    server.setMetricsState(kubetest::MetricsState::installed);
    server.setFault(podsOfShop, kubetest::Fault::withStatus(200, "not json"));
    nextPoll(loop);
    EXPECT_FALSE(store.podSamples().contains("shop/web"));
    server.clearFaults();
    nextPoll(loop);
    EXPECT_EQ(store.podSamples(), expected);

    const auto polls = requestsTo(podsOfShop);
    // One first poll, one unchanged, two while unavailable, one undecodable and one recovered make
    // 6. The loop is asleep after the sixth, so there are six sleeps as well.
    EXPECT_EQ(polls, 6u);
    EXPECT_EQ(sleeper.requested, std::vector<MetricsStore::Duration>(polls, MetricsStore::pollInterval))
        << "every poll, failed or not, waits the full period before the next";

    // 404: the metrics API is gone; the namespace is dropped, the store says so and the loop ends.
    server.setMetricsState(kubetest::MetricsState::notInstalled);
    // Returns through the done() branch of nextPoll, since the loop ends without asking for
    // another sleep.
    nextPoll(loop);
    EXPECT_TRUE(loop.done());
    EXPECT_EQ(store.available(), false);
    EXPECT_EQ(store.podSamples(), (MetricsStore::Samples{{"shop-eu/old", Sample{1, 1}}, {"other/x", Sample{2, 2}}}));
    EXPECT_EQ(requestsTo(podsOfShop), polls + 1);
}

TEST_F(MetricsStoreServerTest, PollingAllNamespacesReplacesTheWholeMapAndTheLaterDuplicateWins)
{
    // With no namespace given the answer covers the whole cluster, so this entry has to go
    // although no request named "other".
    store.setPodSamples({{"other/x", Sample{2, 2}}});
    auto& loop = spawn(store.pollPods(std::nullopt, client()));
    ASSERT_TRUE(runUntil([&] { return sleeper.waiting() == 1; }));
    EXPECT_EQ(store.podSamples(), (MetricsStore::Samples{{"shop/web", Sample{300000000, 3 * 1048576.0}},
                                                         {"shop/db", Sample{10000000, 3 * 1048576.0}},
                                                         {"shop-eu/web", Sample{2000000000, 3 * 1048576.0}}}));
    EXPECT_EQ(server.requests().back().path, "/apis/metrics.k8s.io/v1beta1/pods");

    // Both "a/p" items share a key: the result is 2m = 2000000, not the sum of 3m. Missing memory
    // counts as 0, and an item with neither namespace nor containers becomes "/bare" with a
    // default sample.
    server.setFault("/apis/metrics.k8s.io/v1beta1/pods",
                    kubetest::Fault::withStatus(200, R"({"items":[
                        {"metadata":{"name":"p","namespace":"a"},"containers":[{"usage":{"cpu":"1m"}}]},
                        {"metadata":{"name":"p","namespace":"a"},"containers":[{"usage":{"cpu":"2m"}}]},
                        {"metadata":{"name":"bare"}}]})"));
    nextPoll(loop);
    EXPECT_EQ(store.podSamples(), (MetricsStore::Samples{{"a/p", Sample{2000000, 0}}, {"/bare", Sample{}}}));

    server.setFault("/apis/metrics.k8s.io/v1beta1/pods", kubetest::Fault::withStatus(503, "busy"));
    nextPoll(loop);
    // The polled scope is everything here, so a failure empties the whole map instead of one
    // namespace.
    EXPECT_TRUE(store.podSamples().empty());
    EXPECT_FALSE(loop.done());
}

TEST_F(MetricsStoreServerTest, NodesArePolledUntilTheApiAnswers404)
{
    store.setAvailable(true);
    // Stands for what a pod loop would have stored; it must still be there after the node loop has
    // failed and ended.
    store.setPodSamples({{"shop/web", Sample{1, 1}}});
    auto& nodes = spawn(store.pollNodes(client()));
    ASSERT_TRUE(runUntil([&] { return sleeper.waiting() == 1; }));
    // 732212Ki is 732212 * 1024 = 749785088 bytes, and the CPU figure is already in nanocores.
    EXPECT_EQ(store.nodeSamples(), (MetricsStore::Samples{{"node-a", Sample{487558164, 732212.0 * 1024}}}));

    server.setMetricsState(kubetest::MetricsState::unavailable);
    nextPoll(nodes);
    EXPECT_TRUE(store.nodeSamples().empty());
    EXPECT_FALSE(nodes.done());

    server.setMetricsState(kubetest::MetricsState::installed);
    nextPoll(nodes);
    EXPECT_EQ(store.nodeSamples().size(), 1u);

    server.setMetricsState(kubetest::MetricsState::notInstalled);
    nextPoll(nodes);
    EXPECT_TRUE(nodes.done());
    EXPECT_TRUE(store.nodeSamples().empty());
    EXPECT_EQ(store.available(), false);
    EXPECT_EQ(store.podSamples().size(), 1u) << "pod samples belong to the pod loops";
}

TEST_F(MetricsStoreServerTest, CancellingAPollInFlightKeepsTheSamples)
{
    auto& loop = spawn(store.pollPods("shop", client()));
    ASSERT_TRUE(runUntil([&] { return sleeper.waiting() == 1; }));
    const auto before = store.podSamples();
    ASSERT_FALSE(before.empty());

    // A 503 that was processed would drop the samples of "shop", so finding them unchanged shows
    // that the cancelled poll did not apply its outcome.
    kubetest::Fault slowFailure = kubetest::Fault::withStatus(503, "late");
    slowFailure.delayBeforeHead = 500ms;
    server.setFault(podsOfShop, slowFailure);
    const auto polls = requestsTo(podsOfShop);
    // Wakes the sleeper directly, because nextPoll would wait for the delayed answer and leave no
    // request in flight to cancel.
    sleeper.wakeAll();
    ASSERT_TRUE(runUntil([&] { return requestsTo(podsOfShop) > polls; }));
    loop.cancel();
    ASSERT_TRUE(runUntil([&] { return loop.done(); }));
    EXPECT_EQ(store.podSamples(), before);

    // A loop cancelled while it sleeps ends without another poll.
    auto& again = spawn(store.pollPods("shop-eu", client()));
    ASSERT_TRUE(runUntil([&] { return sleeper.waiting() == 1; }));
    // Taken while the loop sleeps and the first loop has ended, so a higher total later could only
    // come from a poll after the cancel.
    const auto total = server.requests().size();
    again.cancel();
    ASSERT_TRUE(runUntil([&] { return again.done(); }));
    EXPECT_EQ(server.requests().size(), total);
}

// A name that would change the request path fails before anything is sent: the loop drops the
// samples under that name, logs one error and ends instead of retrying each period.
TEST_F(MetricsStoreServerTest, ANamespaceThatIsNotOnePathSegmentIsNeverPolled)
{
    for (const std::string name : {"..", "shop/../kube-system", ""}) {
        dorvane::testing::CapturedLog log;
        // For the empty name the key is "/web", the same form podKey gives for an empty namespace.
        store.setPodSamples({{"other/x", Sample{2, 2}}, {name + "/web", Sample{1, 1}}});
        server.clearRequests();
        auto& loop = spawn(store.pollPods(name, client()));
        ASSERT_TRUE(runUntil([&] { return loop.done(); })) << name;
        EXPECT_EQ(store.podSamples(), (MetricsStore::Samples{{"other/x", Sample{2, 2}}})) << name;
        EXPECT_TRUE(server.requests().empty()) << name;
        EXPECT_EQ(log.lines, std::vector<std::string>{"error Could not build request URL for "
                                                      "/apis/metrics.k8s.io/v1beta1/namespaces/" + name + "/pods"});
    }
}

} // namespace
