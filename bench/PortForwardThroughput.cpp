// Port-forward throughput on loopback: bytes sent through one forwarded connection to the test API
// server's echo backend and read back (each byte crosses the tunnel both ways), against the same
// bytes over a direct loopback TCP connection to an echo.
#include "Dorvane/streaming/PortForwardSession.h"
#include "bench/LoopbackEcho.h"
#include "tests/Dorvane/client/ClientTestSupport.h"

#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>

#include <memory>

namespace {

namespace asio = boost::asio;
using dorvane::streaming::PortForwardSession;
using dorvane::streaming::PortForwardTarget;

std::shared_ptr<PortForwardSession> startForward(const kubetest::TestApiServer& server, PortForwardTarget target)
{
    return clienttest::run(PortForwardSession::start(
        clienttest::tokenConfig(server), [target]() -> asio::awaitable<PortForwardTarget> { co_return target; }, 0));
}

void measure(benchmark::State& state, std::uint16_t port)
{
    const int fd = benchsupport::connectLoopback(port);
    for (auto _ : state)
        benchsupport::echoRound(fd, benchsupport::roundBytes);
    ::close(fd);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(benchsupport::roundBytes));
}

void PortForwardEcho(benchmark::State& state)
{
    kubetest::TestApiServer server;
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web-0","namespace":"default"},
        "spec":{"containers":[{"name":"app","image":"app:1"}]},"status":{"phase":"Running"}})")
                    .as_object());
    server.setPortBackend("default", "web-0", 8080, kubetest::PortBackend::echo());
    auto session = startForward(server, {"default", "web-0", 8080});
    measure(state, session->localPort());
    session->cancel();
}
BENCHMARK(PortForwardEcho)->Unit(benchmark::kMillisecond)->UseRealTime();

void DirectLoopbackEcho(benchmark::State& state)
{
    benchsupport::LoopbackEchoServer echo;
    measure(state, echo.port());
}
BENCHMARK(DirectLoopbackEcho)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
