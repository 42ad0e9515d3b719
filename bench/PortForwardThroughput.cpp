// Port-forward throughput on loopback: bytes sent through one forwarded connection to the test API
// server's echo backend and read back (each byte crosses the tunnel both ways), through our session
// and through `kubectl port-forward` to the same server and pod, against the same bytes over a
// direct loopback TCP connection to an echo.
#include "Dorvane/streaming/PortForwardSession.h"
#include "bench/KubectlProcess.h"
#include "bench/LoopbackEcho.h"
#include "tests/Dorvane/client/ClientTestSupport.h"

#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>

#include <filesystem>
#include <memory>
#include <string>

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

void seedEchoPod(kubetest::TestApiServer& server)
{
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web-0","namespace":"default"},
        "spec":{"containers":[{"name":"app","image":"app:1"}]},"status":{"phase":"Running"}})")
                    .as_object());
    server.setPortBackend("default", "web-0", 8080, kubetest::PortBackend::echo());
}

void PortForwardEcho(benchmark::State& state)
{
    kubetest::TestApiServer server;
    seedEchoPod(server);
    auto session = startForward(server, {"default", "web-0", 8080});
    measure(state, session->localPort());
    session->cancel();
}
BENCHMARK(PortForwardEcho)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: `kubectl port-forward pod/web-0 :8080` to the same server and pod, its local port
// read from what it prints ("Forwarding from 127.0.0.1:<port> -> 8080").
void KubectlPortForwardEcho(benchmark::State& state)
{
    if (!benchsupport::kubectlInstalled()) {
        state.SkipWithError("kubectl is not installed");
        return;
    }
    kubetest::TestApiServer server;
    seedEchoPod(server);
    const auto folder =
        std::filesystem::temp_directory_path() / ("dorvane-bench-forward-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    server.writeKubeconfig(folder / "config");
    {
        benchsupport::BackgroundKubectl kubectl(folder / "config",
                                                {"--context", "token", "port-forward", "pod/web-0", ":8080"});
        const std::string prefix = "Forwarding from 127.0.0.1:";
        std::string line = kubectl.readLine();
        while (!line.starts_with(prefix))
            line = kubectl.readLine();
        const auto port = std::stoi(line.substr(prefix.size()));
        measure(state, static_cast<std::uint16_t>(port));
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(KubectlPortForwardEcho)->Unit(benchmark::kMillisecond)->UseRealTime();

void DirectLoopbackEcho(benchmark::State& state)
{
    benchsupport::LoopbackEchoServer echo;
    measure(state, echo.port());
}
BENCHMARK(DirectLoopbackEcho)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
