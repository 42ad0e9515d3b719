// The probe and the model against a fleet of test API servers.
#include "Dorvane/fleet/FleetModel.h"
#include "Dorvane/fleet/FleetProbe.h"

#include "Platform/async/MainExecutor.h"
#include "Platform/kube/ClientConfigurationBuilder.h"
#include "Platform/kube/KubeConfigLoader.h"
#include "tests/Dorvane/TestLoop.h"
#include "tests/Dorvane/fleet/FleetFixtureDirectory.h"
#include "tests/support/fleet/FleetScenario.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace dorvane::fleet {
namespace {

using dorvane::testing::runUntil;
using Kind = FleetProbe::Unreachable::Kind;

client::TransportLimits shortDeadline()
{
    auto limits = client::TransportLimits::standard();
    limits.readDeadline = std::chrono::seconds(1);
    return limits;
}

class FleetProbeServerTest : public ::testing::Test {
protected:
    FleetProbeServerTest() { scenario.writeKubeconfig(file); }

    FleetProbe::Outcome probe(const std::string& context,
                              const client::TransportLimits& limits = shortDeadline())
    {
        const auto config = kube::loadKubeConfig(file);
        std::optional<FleetProbe::Outcome> outcome;
        boost::asio::co_spawn(io, FleetProbe::probe(kube::makeClientConfiguration(config, context), limits),
                              [&](std::exception_ptr, FleetProbe::Outcome result) { outcome = std::move(result); });
        EXPECT_TRUE(runUntil(io, [&] { return outcome.has_value(); })) << context;
        return outcome.value_or(FleetProbe::Unreachable::other("no outcome"));
    }

    boost::asio::io_context io;
    dorvane::testing::SettleOnExit settle{io};
    async::ScopedMainExecutor main{io.get_executor()};
    kubetest::FleetScenario scenario;
    testing::ScratchFolder folder;
    std::filesystem::path file = folder / "config";
};

TEST_F(FleetProbeServerTest, ReachableServersReportVersionNodesPodsAndWarnings)
{
    using Snapshot = FleetProbe::Snapshot;
    // The standard deadline: a loaded machine may take longer than the short one over 2,000 pods.
    const auto limits = client::TransportLimits::standard();
    const auto probe = [&](const std::string& context) { return this->probe(context, limits); };
    EXPECT_EQ(probe("prod-eu-1"), FleetProbe::Outcome(Snapshot{"v1.29.4", FleetProbe::NodeSummary{3, 3},
                                                                FleetProbe::PodSummary{12, 0, 0, 0, 0, false},
                                                                FleetProbe::EventSummary{0, false}}));
    const auto crashing = std::get<Snapshot>(probe("staging-1"));
    EXPECT_EQ(crashing.pods, (FleetProbe::PodSummary{24, 3, 0, 2, 0, false}));
    EXPECT_EQ(crashing.warnings, (FleetProbe::EventSummary{12, false}));
    EXPECT_EQ(std::get<Snapshot>(probe("prod-us-2")).nodes, (FleetProbe::NodeSummary{2, 4}));
    const auto large = std::get<Snapshot>(probe("prod-us-1"));
    ASSERT_TRUE(large.pods);
    EXPECT_EQ(large.pods->total(), 2000);
    EXPECT_TRUE(large.pods->truncated);
    EXPECT_EQ(std::get<Snapshot>(probe("staging-2")).serverVersion, "v1.29.4"); // through the exec plugin
    EXPECT_EQ(std::get<Snapshot>(probe("staging-3")).serverVersion, "v1.30.2"); // the short-lived certificate
    const auto* large_server = scenario.serverOf("prod-us-1");
    const auto requests = large_server->requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const kubetest::RecordedRequest& r) {
        return r.path == "/api/v1/events" && r.rawQuery == "fieldSelector=type%21%3DNormal&limit=500";
    }));
}

TEST_F(FleetProbeServerTest, EachFailureOfTheVersionRequestHasItsReason)
{
    EXPECT_EQ(probe("legacy-auth"), FleetProbe::Outcome(FleetProbe::Unreachable::of(Kind::auth)));
    EXPECT_EQ(probe("partner-tls"), FleetProbe::Outcome(FleetProbe::Unreachable::of(Kind::tls)));
    EXPECT_EQ(probe("retired"), FleetProbe::Outcome(FleetProbe::Unreachable::of(Kind::tcp)));
    EXPECT_EQ(probe("old-dns"), FleetProbe::Outcome(FleetProbe::Unreachable::of(Kind::dns)));
    EXPECT_EQ(probe("blackhole"), FleetProbe::Outcome(FleetProbe::Unreachable::other("Response completion deadline exceeded.")));
}

TEST_F(FleetProbeServerTest, AFailedListOnlyLeavesItsSummaryOutAndAnUndecodableVersionIsUnreachable)
{
    auto& small = *scenario.serverOf("prod-eu-1");
    small.setFault("/api/v1/nodes", kubetest::Fault::withStatus(403, "{}"));
    const auto partial = std::get<FleetProbe::Snapshot>(probe("prod-eu-1"));
    EXPECT_FALSE(partial.nodes);
    EXPECT_TRUE(partial.pods);
    EXPECT_TRUE(partial.warnings);
    auto notJson = kubetest::Fault::withStatus(200, "<html>hello</html>");
    notJson.contentType = "text/html";
    small.setFault("/version", notJson);
    const auto outcome = probe("prod-eu-1");
    ASSERT_TRUE(std::holds_alternative<FleetProbe::Unreachable>(outcome));
    EXPECT_EQ(std::get<FleetProbe::Unreachable>(outcome).kind, Kind::other);
    const auto requests = small.requests();
    EXPECT_EQ(requests.back().path, "/version"); // no list follows a failed version request
}

TEST_F(FleetProbeServerTest, TheModelProbesEveryContextNeverMoreThanFourAtOnce)
{
    kubetest::FleetScenario wide({0, 7});
    wide.writeKubeconfig(file);
    FleetModel::Options options;
    options.environment = EnvironmentVariables({{"KUBECONFIG", file.string()}});
    options.probeLimits = shortDeadline();
    auto model = FleetModel::create(std::move(options), io.get_executor());
    model->load();
    ASSERT_EQ(model->contexts().size(), wide.contextCount());
    auto settled = [&] {
        return std::none_of(model->states().begin(), model->states().end(),
                            [](const auto& entry) { return std::holds_alternative<FleetModel::Probing>(entry.second); });
    };
    ASSERT_TRUE(runUntil(io, settled, std::chrono::seconds(60)));
    // Each of the eight silent probes holds its slot for the whole deadline, so no five of their
    // requests reach the silent server together. The deadline runs from the probe's start, before
    // its connection is made, so a fifth request may come a little under a deadline after the first;
    // five in flight at once would bring it within milliseconds.
    std::vector<std::chrono::steady_clock::time_point> silent;
    for (const auto& request : wide.silentServer().requests())
        if (request.path == "/version")
            silent.push_back(request.received);
    ASSERT_EQ(silent.size(), 8u);
    std::sort(silent.begin(), silent.end());
    for (std::size_t i = 0; i + 4 < silent.size(); ++i)
        EXPECT_GE(silent[i + 4] - silent[i], std::chrono::milliseconds(500)) << i;
    EXPECT_TRUE(std::holds_alternative<FleetModel::Reachable>(model->states().at("prod-eu-1")));
    model->stopProbing();
    model.reset();
}

TEST_F(FleetProbeServerTest, StoppingCancelsEveryProbeAndTheServersSeeNothingAfter)
{
    FleetModel::Options options;
    options.environment = EnvironmentVariables({{"KUBECONFIG", file.string()}});
    auto model = FleetModel::create(std::move(options), io.get_executor());
    model->load();
    ASSERT_TRUE(runUntil(io, [&] { return scenario.silentServer().requests().size() == 1; }));
    model->stopProbing();
    dorvane::testing::runFor(io, std::chrono::milliseconds(100));
    std::size_t seen = 0;
    for (auto* server : scenario.servers())
        seen += server->requests().size();
    dorvane::testing::runFor(io, std::chrono::milliseconds(500));
    std::size_t later = 0;
    for (auto* server : scenario.servers())
        later += server->requests().size();
    EXPECT_EQ(later, seen);
    EXPECT_EQ(model->scheduler().inFlight(), 0u);
    model.reset();
}

} // namespace
} // namespace dorvane::fleet
