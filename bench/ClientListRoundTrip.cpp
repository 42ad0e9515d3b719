// A full LIST of 10,000 pods as a server-side Table through the REST client: request building, TLS,
// the response body under the read cap, and the typed decode.
#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/client/KubeTable.h"
#include "tests/support/TestApiServer.h"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <stdexcept>

namespace {

namespace asio = boost::asio;
using dorvane::client::DynamicClient;
using dorvane::client::KubeTable;

const char* tableAccept = "application/json;as=Table;v=v1;g=meta.k8s.io";

std::size_t listOnce(const DynamicClient& client)
{
    asio::io_context io;
    std::size_t rows = 0;
    std::exception_ptr failure;
    asio::co_spawn(io, client.getDecoded<KubeTable>("/api/v1/pods", {{"includeObject", "Metadata"}}, tableAccept),
                   [&](std::exception_ptr e, KubeTable table) {
                       failure = e;
                       if (!e && table.rows)
                           rows = table.rows->size();
                   });
    io.run();
    if (failure)
        std::rethrow_exception(failure);
    return rows;
}

void listPodTableOverTLS(benchmark::State& state)
{
    kubetest::TestApiServer server(kubetest::ServerOptions{0, 2, "pods:10000"});
    dorvane::kube::ClientConfiguration config;
    config.server = server.url();
    config.certificateAuthorityPem = server.credentials().caPem;
    config.authentication = dorvane::kube::auth::Bearer{server.credentials().token};
    DynamicClient client(config);
    std::size_t rows = listOnce(client); // warm the connection pool
    if (rows != 10000)
        state.SkipWithError("the server did not list 10,000 pods");
    for (auto _ : state)
        rows = listOnce(client);
    state.counters["rows/s"] = benchmark::Counter(double(state.iterations()) * double(rows), benchmark::Counter::kIsRate);
    client.shutdown();
}

} // namespace

BENCHMARK(listPodTableOverTLS)->Unit(benchmark::kMillisecond)->UseRealTime();
