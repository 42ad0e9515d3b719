#include "Dorvane/fleet/FleetProbe.h"

#include "Dorvane/certificates/CertificateIdentity.h"
#include "Dorvane/certificates/KubeconfigCertificates.h"
#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/fleet/FleetProbeWire.h"
#include "Platform/async/EventLoopGroup.h"
#include "Platform/async/FailureLog.h"
#include "Platform/async/RunOn.h"
#include "Platform/async/TaskGroup.h"

#include <chrono>
#include <vector>

namespace dorvane::fleet {
namespace {

// What one of the three list requests brought back; the other fields stay empty.
struct ListPart {
    std::optional<FleetProbe::NodeSummary> nodes;
    std::optional<FleetProbe::PodSummary> pods;
    std::optional<wire::EventList> events;
};

boost::asio::awaitable<ListPart> fetchNodes(client::DynamicClient client)
{
    auto list = co_await client.getDecoded<wire::NodeList>("/api/v1/nodes", client::Query(), "application/json");
    co_return ListPart{list.summary, {}, {}};
}

boost::asio::awaitable<ListPart> fetchPods(client::DynamicClient client)
{
    client::Query query;
    query.emplace("limit", "2000");
    auto list = co_await client.getDecoded<wire::PodList>("/api/v1/pods", std::move(query), "application/json");
    co_return ListPart{{}, list.summary, {}};
}

boost::asio::awaitable<ListPart> fetchWarnings(client::DynamicClient client)
{
    client::Query query;
    query.emplace("fieldSelector", "type!=Normal");
    query.emplace("limit", "500");
    auto list = co_await client.getDecoded<wire::EventList>("/api/v1/events", std::move(query), "application/json");
    co_return ListPart{{}, {}, std::move(list)};
}

void shutDown(const client::DynamicClient& client)
{
    try {
        client.shutdown();
    } catch (...) {
        async::ignoreFailure("a probe's client is dropped whether or not its shut-down succeeded");
    }
}

boost::asio::awaitable<FleetProbe::Outcome> probeHere(kube::ClientConfiguration config, client::TransportLimits limits)
{
    using Snapshot = FleetProbe::Snapshot;
    client::DynamicClient client(std::move(config), limits);
    std::optional<wire::VersionInfo> version;
    std::exception_ptr failure;
    try {
        version = co_await client.getDecoded<wire::VersionInfo>("/version", client::Query(), "application/json");
    } catch (...) {
        failure = std::current_exception();
    }
    if (!version) {
        shutDown(client);
        co_return FleetProbe::classify(failure);
    }

    std::vector<boost::asio::awaitable<ListPart>> lists;
    lists.push_back(fetchNodes(client));
    lists.push_back(fetchPods(client));
    lists.push_back(fetchWarnings(client));
    auto results = co_await async::collectAll(std::move(lists));
    shutDown(client);

    Snapshot snapshot;
    snapshot.serverVersion = FleetProbe::serverVersionText(version->major, version->minor, version->gitVersion);
    const auto cutoff = std::chrono::time_point_cast<kube::Timestamp::duration>(std::chrono::system_clock::now()) -
                        std::chrono::seconds(3600);
    for (auto& result : results) {
        if (!result.value)
            continue;
        if (result.value->nodes)
            snapshot.nodes = result.value->nodes;
        if (result.value->pods)
            snapshot.pods = result.value->pods;
        if (result.value->events)
            snapshot.warnings = result.value->events->summary(cutoff);
    }
    co_return snapshot;
}

} // namespace

boost::asio::awaitable<FleetProbe::Outcome> FleetProbe::probe(kube::ClientConfiguration config, client::TransportLimits limits)
{
    // Building the client (its TLS context, the client key) and taking it down cost the main thread
    // milliseconds a probe; a fleet of fifty would stall it.
    co_return co_await async::runOn(async::EventLoopGroup::shared().makeStrand(), probeHere(std::move(config), limits));
}

std::optional<kube::Timestamp> FleetProbe::clientCertificateExpiry(std::string_view contextName,
                                                                   const kube::KubeConfig& kubeConfig,
                                                                   const EnvironmentVariables& environment)
{
    const auto* context = kubeConfig.findContext(contextName);
    if (!context)
        return std::nullopt;
    const auto* user = kubeConfig.findUser(context->context.user);
    if (!user)
        return std::nullopt;
    const auto folder = kubeConfig.location.empty() ? std::filesystem::path() : kubeConfig.location.parent_path();
    const auto bytes = certificates::kubeconfigCertificateBytes(user->user.clientCertificateData,
                                                                user->user.clientCertificate, folder, environment);
    if (!bytes)
        return std::nullopt;
    const auto chain = certificates::parseCertificateBundle(*bytes);
    if (chain.empty())
        return std::nullopt;
    return std::chrono::time_point_cast<kube::Timestamp::duration>(chain.front().notAfter());
}

std::string FleetProbe::serverVersionText(const std::optional<std::string>& major, const std::optional<std::string>& minor,
                                          const std::optional<std::string>& gitVersion)
{
    if (gitVersion && !gitVersion->empty())
        return *gitVersion;
    return "v" + major.value_or("?") + "." + minor.value_or("?");
}

} // namespace dorvane::fleet
