/*
 * Checks the node pressure model against a fake API server: it lists the pods of one node, adds up
 * their requests and, where metrics exist, reads the node's live usage. A test seeds pods and
 * usage, connects a session, builds the card and waits on the shared PollGate until a round has
 * ended. The result is then read through requested(), usage() and rows(). The model goes before
 * finish(session), as it polls through that session's source.
 */
#include "Dorvane/components/NodePressureModel.h"

#include "Dorvane/session/ClusterSession.h"
#include "tests/Dorvane/components/PollGate.h"
#include "tests/Dorvane/session/SessionTestSupport.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

using dorvane::components::NodePressureModel;

namespace {

// Memory is the same 64Mi for each pod, so the expected memory total follows from the number of
// pods counted.
boost::json::object pod(const std::string& name, const std::string& node, const std::string& phase,
                        const std::string& cpu)
{
    return boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":")" + name +
                              R"(","namespace":"default"},"spec":{"nodeName":")" + node +
                              R"(","containers":[{"name":"app","image":"app","resources":{"requests":{"cpu":")" + cpu +
                              R"(","memory":"64Mi"}}}]},"status":{"phase":")" + phase + R"("}})")
        .as_object();
}

} // namespace

class NodePressureModelTest : public dorvane::testing::SessionBench {
protected:
    void connect()
    {
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"node-1"}})").as_object());
        server.writeKubeconfig(kubeconfig);
        session = newSession();
        load(*session, std::string("token"));
        // Waits for a known answer about metrics, whether true or false, so the first round does
        // not start while that is still open.
        ASSERT_TRUE(runUntil([&] { return connected(*session) && session->metrics().available().has_value(); }));
    }

    std::unique_ptr<NodePressureModel> card()
    {
        // These capacities are the base of the expected percentages: 4000m of CPU, 1024Mi of
        // memory and 110 pods.
        return std::make_unique<NodePressureModel>(session->metricsPollSource(), "node-1",
                                                   NodePressureModel::Allocatable{"4", "1Gi", "110"},
                                                   dorvane::testing::PollGate::sleep(gate));
    }

    void nextRound()
    {
        ++gate->released;
        // Taken before the loop runs again, so it names the wait that closes the round just
        // released.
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
};

TEST_F(NodePressureModelTest, CountsTheNodesPodsThatStillHoldTheirRequests)
{
    server.seed(pod("a", "node-1", "Running", "100m"));
    server.seed(pod("b", "node-1", "Pending", "200m"));
    server.seed(pod("done", "node-1", "Succeeded", "1"));
    server.seed(pod("broken", "node-1", "Failed", "1"));
    server.seed(pod("elsewhere", "node-2", "Running", "1"));
    server.setNodeUsage("node-1", "1200m", "512Mi");
    connect();
    auto model = card();
    EXPECT_EQ(model->placeholderText(), "Counting requests\u2026");
    ASSERT_TRUE(runUntil([&] { return gate->waits == 1; }));
    ASSERT_TRUE(model->requested().has_value());
    // 100m + 200m is 300 million nanocores. The finished and failed pods and the one on node-2 ask
    // for a whole core each, so counting one of them by mistake would be plain to see.
    EXPECT_EQ(model->requested()->cpuNanocores, 300000000);
    EXPECT_EQ(model->requested()->podCount, 2);
    const auto rows = model->rows();
    ASSERT_EQ(rows.size(), 3u);
    // Percentages are cut, not rounded: 300 / 4000 is 7.5% and shows 7%, 128 / 1024 is 12.5% and
    // shows 12%, and 2 / 110 is about 1.8% and shows 1%.
    EXPECT_EQ(rows[0].requested + rows[0].requestedPercent, "300m 7%");
    EXPECT_EQ(rows[0].accessibilityLabel, "CPU: requested 300m of 4000m allocatable, 7%; live usage 1200m, 30%");
    EXPECT_EQ(rows[1].requested + rows[1].requestedPercent, "128Mi 12%");
    EXPECT_EQ(rows[2].requested + rows[2].requestedPercent, "2 1%");

    bool sawQuery = false;
    // Pod lists without a field selector are passed over. The count() check has to come first,
    // because at() throws when the key is absent.
    for (const auto& request : server.requests())
        if (request.path == "/api/v1/pods" && request.query.count("fieldSelector"))
            sawQuery = request.query.at("fieldSelector") ==
                       "spec.nodeName=node-1,status.phase!=Succeeded,status.phase!=Failed";
    EXPECT_TRUE(sawQuery);
    model.reset();
    finish(session);
}

TEST_F(NodePressureModelTest, AFailedListDropsTheCountsButStillReadsTheUsage)
{
    server.seed(pod("a", "node-1", "Running", "100m"));
    server.setNodeUsage("node-1", "100m", "64Mi");
    connect();
    auto model = card();
    ASSERT_TRUE(runUntil([&] { return gate->waits == 1; }));
    ASSERT_TRUE(model->requested().has_value());
    server.setFault("/api/v1/pods", kubetest::Fault::withStatus(403, R"({"kind":"Status","code":403})"));
    // Counted before the round with the failing list, so that one further read shows the usage
    // request does not hang on the list's success.
    const int usageReads = requestsTo("/apis/metrics.k8s.io/v1beta1/nodes/node-1");
    nextRound();
    // Old counts are dropped and not shown as current, which leaves no rows and brings up the
    // placeholder. The loop keeps going, so the round after clearFaults() fills them again.
    EXPECT_EQ(model->requested(), std::nullopt);
    EXPECT_TRUE(model->lastFetchFailed());
    EXPECT_TRUE(model->rows().empty());
    EXPECT_EQ(model->placeholderText(), "Couldn't list this node's pods \u2014 the last fetch failed.");
    EXPECT_EQ(requestsTo("/apis/metrics.k8s.io/v1beta1/nodes/node-1"), usageReads + 1);
    server.clearFaults();
    nextRound();
    EXPECT_TRUE(model->requested().has_value());
    EXPECT_FALSE(model->lastFetchFailed());
    model.reset();
    finish(session);
}

TEST_F(NodePressureModelTest, WithoutMetricsThereIsNoLiveColumnAndNoUsageRequest)
{
    server.setMetricsState(kubetest::MetricsState::notInstalled);
    server.seed(pod("a", "node-1", "Running", "100m"));
    connect();
    auto model = card();
    ASSERT_TRUE(runUntil([&] { return gate->waits == 1; }));
    EXPECT_FALSE(model->metricsAvailable());
    // An empty live means that the column is absent, which differs from a column that has no
    // value.
    for (const auto& row : model->rows())
        EXPECT_EQ(row.live, std::nullopt) << row.label;
    EXPECT_EQ(requestsTo("/apis/metrics.k8s.io/v1beta1/nodes/node-1"), 0);
    model.reset();
    finish(session);
}

TEST_F(NodePressureModelTest, AnUnknownNodeHasNoLiveValues)
{
    connect();
    auto model = card();
    ASSERT_TRUE(runUntil([&] { return gate->waits == 1; }));
    ASSERT_TRUE(model->metricsAvailable());
    EXPECT_EQ(model->usage(), std::nullopt);
    const auto rows = model->rows();
    ASSERT_EQ(rows.size(), 3u);
    // Metrics are available but hold nothing for this node, so the live column exists with an
    // empty value. Without a live value there is also no tick to place on the bar.
    ASSERT_TRUE(rows[0].live.has_value());
    EXPECT_EQ(rows[0].live->value, std::nullopt);
    EXPECT_EQ(rows[0].tick, std::nullopt);
    model.reset();
    finish(session);
}
