// The Helm release ledger: the metadata-only list of 500 releases × 10 revisions (5,000 Secrets)
// through the REST client, decoded and grouped where the body was read, with the main thread's
// own CPU time beside it; and the unwrapping of one release Secret whose gzip member is 1 MiB
// (base64 twice, inflate with its CRC check, JSON), which runs off the main thread.
#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/helm/HelmModel.h"
#include "Dorvane/helm/HelmSecretPayload.h"
#include "tests/support/HelmReleaseSecret.h"
#include "tests/support/Json.h"
#include "tests/support/TestApiServer.h"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json/parse.hpp>

#include <ctime>
#include <random>
#include <stdexcept>

namespace {

namespace asio = boost::asio;
using dorvane::client::DynamicClient;
using dorvane::helm::HelmModel;

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// One list as HelmModel::listReleases sends it, awaited from a loop this thread runs, as the main
// thread does. Returns the releases and adds this thread's CPU time to `mainSeconds`.
std::size_t listOnce(const DynamicClient& client, double& mainSeconds)
{
    asio::io_context io;
    std::size_t releases = 0;
    std::exception_ptr failure;
    asio::co_spawn(io,
                   client.getDecoded<HelmModel::Ledger>("/api/v1/secrets",
                                                        {{"fieldSelector", HelmModel::ledgerFieldSelector}},
                                                        HelmModel::listAccept),
                   [&](std::exception_ptr e, HelmModel::Ledger ledger) {
                       failure = e;
                       releases = ledger.releases.size();
                   });
    const double start = threadCpuSeconds();
    io.run();
    mainSeconds += threadCpuSeconds() - start;
    if (failure)
        std::rethrow_exception(failure);
    return releases;
}

void listAndGroupLedger(benchmark::State& state)
{
    kubetest::TestApiServer server(kubetest::ServerOptions{0, 2, ""});
    for (int r = 0; r < 500; ++r)
        for (int v = 1; v <= 10; ++v) {
            kubetest::HelmReleaseSpec spec;
            spec.name = "release-" + std::to_string(r);
            spec.namespaceName = "ns-" + std::to_string(r % 20);
            spec.version = v;
            spec.status = v == 10 ? "deployed" : "superseded";
            spec.chartName = "chart-" + std::to_string(r % 37);
            spec.chartVersion = "1.0." + std::to_string(v);
            spec.manifest = "---\nkind: ConfigMap\nmetadata:\n  name: cm\n";
            server.seed(kubetest::helmReleaseSecret(kubetest::helmReleaseRecord(spec), "2026-12-01T10:00:00Z"));
        }
    dorvane::kube::ClientConfiguration config;
    config.server = server.url();
    config.certificateAuthorityPem = server.credentials().caPem;
    config.authentication = dorvane::kube::auth::Bearer{server.credentials().token};
    DynamicClient client(config);
    double mainSeconds = 0;
    if (listOnce(client, mainSeconds) != 500) // warms the connection pool
        state.SkipWithError("the ledger did not group into 500 releases");
    mainSeconds = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(listOnce(client, mainSeconds));
    state.counters["main_ms"] = benchmark::Counter(mainSeconds * 1000 / double(state.iterations()));
    client.shutdown();
}

// A Secret body whose release record gzips to about `compressed` bytes.
std::string releaseSecretBody(std::size_t compressed)
{
    std::mt19937_64 random(7);
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    kubetest::HelmReleaseSpec spec;
    spec.name = "big";
    spec.namespaceName = "apps";
    spec.chartName = "big";
    spec.chartVersion = "1.0.0";
    std::string manifest;
    // Random letters deflate to about 0.75 of their size.
    while (manifest.size() < compressed * 4 / 3 + 4096) {
        manifest += "---\nkind: ConfigMap\nmetadata:\n  name: cm\ndata:\n  blob: ";
        for (int i = 0; i < 4000; ++i)
            manifest += alphabet[random() % 62];
        manifest += "\n";
    }
    spec.manifest = std::move(manifest);
    return kubetest::json::write(kubetest::helmReleaseSecret(kubetest::helmReleaseRecord(spec), "2026-12-01T10:00:00Z"));
}

void decodeOneMebibytePayload(benchmark::State& state)
{
    const std::string body = releaseSecretBody(1024 * 1024);
    const auto member = kubetest::json::unbase64(*kubetest::json::unbase64(
        kubetest::json::text(boost::json::parse(body).as_object(), "data.release")));
    state.counters["gzip_bytes"] = double(member->size());
    for (auto _ : state) {
        auto record = dorvane::helm::HelmSecretPayload::Unwrapped::fromJSON(boost::json::parse(body));
        benchmark::DoNotOptimize(record.payload.manifest->size());
    }
}

} // namespace

BENCHMARK(listAndGroupLedger)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(decodeOneMebibytePayload)->Unit(benchmark::kMillisecond);
