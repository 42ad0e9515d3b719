/*
 * Runs the sparkline model against a fake Kubernetes API server and checks what it requests, which
 * samples it keeps and when it shows itself. A session test calls connect(), then builds the
 * model, whose poll loop sleeps on a shared PollGate after each round. The gate's waits count
 * tells the test that a round has ended, and raising released starts the next, so no test depends
 * on real poll intervals. The card is destroyed before finish(session), because it polls through a
 * source taken from that session. The path test at the end needs no session.
 */
#include "Dorvane/components/MetricsSparklineModel.h"

#include "Dorvane/session/ClusterSession.h"
#include "tests/Dorvane/components/PollGate.h"
#include "tests/Dorvane/session/SessionTestSupport.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

using dorvane::components::MetricsSparklineModel;
using dorvane::components::SparklineHistory;
using Target = MetricsSparklineModel::Target;
using Metric = SparklineHistory::Metric;

namespace {

constexpr const char* nodePath = "/apis/metrics.k8s.io/v1beta1/nodes/node-1";

// A null timestamp leaves the key out altogether, which gives a test a sample without a time of
// its own. Memory is fixed at 131072Ki, which reads back as 128Mi (131072 / 1024).
std::string nodeMetrics(const char* timestamp, const char* cpu)
{
    std::string item = R"({"kind":"NodeMetrics","apiVersion":"metrics.k8s.io/v1beta1","metadata":{"name":"node-1"},)";
    if (timestamp)
        item += R"("timestamp":")" + std::string(timestamp) + R"(",)";
    return item + R"("window":"30s","usage":{"cpu":")" + cpu + R"(","memory":"131072Ki"}})";
}

} // namespace

class MetricsSparklineModelTest : public dorvane::testing::SessionBench {
protected:
    void connect()
    {
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"node-1"}})").as_object());
        server.writeKubeconfig(kubeconfig);
        session = newSession();
        load(*session, std::string("token"));
        // available() is empty until it is known whether metrics exist. Testing has_value() and
        // not the value lets a session through whose answer is false, as the test without metrics
        // needs.
        ASSERT_TRUE(runUntil([&] { return connected(*session) && session->metrics().available().has_value(); }));
    }

    // Call connect() first, since the poll source comes from the session. The clock lambda uses
    // the fixture's receipt field, so the model must not outlive the fixture.
    std::unique_ptr<MetricsSparklineModel> model(Target target)
    {
        auto environment = MetricsSparklineModel::Environment::standard();
        environment.sleep = dorvane::testing::PollGate::sleep(gate);
        // Each reading moves the clock on by 15 seconds, so two samples stamped on receipt never
        // share a time.
        environment.now = [this] { return receipt += std::chrono::seconds(15); };
        return std::make_unique<MetricsSparklineModel>(session->metricsPollSource(), std::move(target), environment);
    }

    // Lets the loop run one more round and waits until it has.
    void nextRound()
    {
        ++gate->released;
        // Read before the loop runs again, so the target is the wait that ends the released round:
        // with waits at 1, the test goes on at 2.
        const int target = gate->waits + 1;
        ASSERT_TRUE(runUntil([&] { return gate->waits == target; }));
    }

    int requestsTo(const std::string& path) const
    {
        int n = 0;
        for (const auto& request : server.requests())
            n += request.path == path ? 1 : 0;
        return n;
    }

    std::shared_ptr<dorvane::ClusterSession> session;
    std::shared_ptr<dorvane::testing::PollGate> gate = std::make_shared<dorvane::testing::PollGate>();
    dorvane::kube::Timestamp receipt{};
};

TEST_F(MetricsSparklineModelTest, HiddenAndSilentWhileMetricsAreUnavailable)
{
    server.setMetricsState(kubetest::MetricsState::notInstalled);
    connect();
    EXPECT_EQ(session->metrics().available(), false);
    auto card = model(Target::node("node-1"));
    // No round is expected here, so there is no gate count to wait for. The loop gets 100 ms in
    // which an unwanted request would show up.
    runFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(card->shown());
    EXPECT_EQ(card->taskKey(), std::nullopt);
    EXPECT_EQ(requestsTo(nodePath), 0);
    card.reset();
    finish(session);
}

TEST_F(MetricsSparklineModelTest, ARepeatedSampleIsKeptOnceAndAFailureKeepsTheSamples)
{
    connect();
    // A fault with status 200 serves a chosen body, which puts the sample's timestamp under the
    // test's control. It is set before the model exists because the first round runs without a
    // release.
    server.setFault(nodePath, kubetest::Fault::withStatus(200, nodeMetrics("2026-12-15T10:15:00Z", "250m")));
    auto card = model(Target::node("node-1"));
    EXPECT_TRUE(card->shown());
    EXPECT_EQ(card->placeholderText(), "Collecting the first sample\u2026");
    ASSERT_TRUE(runUntil([&] { return gate->waits == 1; }));
    ASSERT_EQ(card->history().points().size(), 1u);
    EXPECT_EQ(card->history().latestText(Metric::cpu, card->lastFetchFailed()), "250m");
    EXPECT_EQ(card->history().latestText(Metric::memory, card->lastFetchFailed()), "128Mi");

    nextRound(); // the same timestamp again
    EXPECT_EQ(card->history().points().size(), 1u);
    EXPECT_FALSE(card->lastFetchFailed());

    server.setFault(nodePath, kubetest::Fault::withStatus(200, nodeMetrics("2026-12-15T10:15:15Z", "9m")));
    nextRound();
    ASSERT_EQ(card->history().points().size(), 2u);
    EXPECT_EQ(card->history().latestText(Metric::cpu, false), "9m");

    // A failed round neither adds nor removes points. The latest text turns into a dash, while the
    // accessibility label goes on naming the last kept value.
    server.setFault(nodePath, kubetest::Fault::withStatus(404, R"({"kind":"Status","code":404})"));
    nextRound();
    EXPECT_TRUE(card->lastFetchFailed());
    EXPECT_EQ(card->history().points().size(), 2u);
    EXPECT_EQ(card->history().latestText(Metric::cpu, card->lastFetchFailed()), "\u2014");
    // The 36 characters end just after "samp", so the rest of the label is left open.
    EXPECT_EQ(card->history().accessibilityLabel(Metric::cpu).substr(0, 36), "CPU now 9m, range 9m to 250m, 2 samp");
    card.reset();
    finish(session);
}

TEST_F(MetricsSparklineModelTest, ASampleWithoutATimeIsStampedOnReceipt)
{
    connect();
    server.setFault(nodePath, kubetest::Fault::withStatus(200, nodeMetrics(nullptr, "100m")));
    auto card = model(Target::node("node-1"));
    ASSERT_TRUE(runUntil([&] { return gate->waits == 1; }));
    // The same body arrives twice, but the stamps lie 15 seconds apart, so the second sample is
    // not dropped as a repeat.
    nextRound();
    EXPECT_EQ(card->history().points().size(), 2u);
    card.reset();
    finish(session);
}

TEST_F(MetricsSparklineModelTest, APodSumsItsContainersExactly)
{
    connect();
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web-0","namespace":"shop"},
        "spec":{"containers":[{"name":"a","image":"a"},{"name":"b","image":"b"}]},"status":{"phase":"Running"}})")
                    .as_object());
    server.setPodUsage("shop", "web-0", {{"a", "100m", "10Mi"}, {"b", "200m", "20Mi"}});
    auto card = model(Target::pod("shop", "web-0"));
    ASSERT_TRUE(runUntil([&] { return gate->waits == 1; }));
    EXPECT_FALSE(card->lastFetchFailed());
    // 100m + 200m gives 300m and 10Mi + 20Mi gives 30Mi, both from a single request for the pod.
    EXPECT_EQ(card->history().latestText(Metric::cpu, false), "300m");
    EXPECT_EQ(card->history().latestText(Metric::memory, false), "30Mi");
    EXPECT_EQ(requestsTo("/apis/metrics.k8s.io/v1beta1/namespaces/shop/pods/web-0"), 1);
    card.reset();
    finish(session);
}

TEST_F(MetricsSparklineModelTest, AReconnectStartsAFreshHistoryUnderANewKey)
{
    connect();
    server.setNodeUsage("node-1", "250m", "128Mi");
    auto card = model(Target::node("node-1"));
    ASSERT_TRUE(runUntil([&] { return gate->waits == 1 && !card->history().empty(); }));
    const auto firstKey = card->taskKey();
    ASSERT_TRUE(firstKey.has_value());
    EXPECT_TRUE(firstKey->starts_with("node|node-1|"));
    reload(*session);
    ASSERT_TRUE(runUntil([&] { return connected(*session) && session->metrics().available() == true; }));
    // released was not raised, so this second wait comes from the polling that the reconnect
    // started, not from the first loop going on.
    ASSERT_TRUE(runUntil([&] { return gate->waits == 2; }));
    EXPECT_NE(card->taskKey(), firstKey);
    EXPECT_EQ(card->history().points().size(), 1u); // the old samples went with the old client
    card.reset();
    finish(session);
}

TEST(MetricsSparklineModelPaths, NamesAreSingleSegments)
{
    EXPECT_EQ(MetricsSparklineModel::requestPath(Target::pod("shop", "web-0")),
              "/apis/metrics.k8s.io/v1beta1/namespaces/shop/pods/web-0");
    EXPECT_EQ(MetricsSparklineModel::requestPath(Target::node("node-1")), "/apis/metrics.k8s.io/v1beta1/nodes/node-1");
    // A slash inside a name would add path segments and point the request at another resource, so
    // building the path throws.
    EXPECT_THROW(MetricsSparklineModel::requestPath(Target::node("../../api/v1/secrets")), std::invalid_argument);
    EXPECT_THROW(MetricsSparklineModel::requestPath(Target::pod("shop/pods/x", "y")), std::invalid_argument);
}
