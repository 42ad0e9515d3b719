// Exec output throughput on loopback: standard output of `cat` in a pod of the test API server,
// fed through the same exec session, as the terminal reads it; against `kubectl exec -i … cat` on
// the same server and pod, and the same bytes over a direct loopback TCP connection to an echo.
#include "Dorvane/streaming/ExecSession.h"
#include "bench/KubectlProcess.h"
#include "bench/LoopbackEcho.h"
#include "tests/Dorvane/client/ClientTestSupport.h"

#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>


namespace {

namespace asio = boost::asio;
using dorvane::streaming::ExecEvent;
using dorvane::streaming::ExecSession;
using dorvane::streaming::KubeWebSocket;

std::shared_ptr<ExecSession> openCat(const kubetest::TestApiServer& server)
{
    KubeWebSocket::QueryItems query{
        {"command", "cat"}, {"container", "app"}, {"stdin", "true"}, {"stdout", "true"}, {"stderr", "false"}};
    auto raw = clienttest::run(KubeWebSocket::connect(clienttest::tokenConfig(server),
                                                      "/api/v1/namespaces/default/pods/web/exec", query,
                                                      {ExecSession::v5Protocol, ExecSession::v4Protocol}));
    return std::make_shared<ExecSession>(std::make_shared<KubeWebSocket>(std::move(raw)));
}

// Reads standard output until `total` bytes have come.
asio::awaitable<std::size_t> readOutput(std::shared_ptr<ExecSession> session, std::size_t total)
{
    std::size_t received = 0;
    while (received < total) {
        auto event = co_await session->events()->next();
        if (!event || event->kind == ExecEvent::Kind::exit)
            break;
        received += event->bytes.size();
    }
    co_return received;
}

void seedPod(kubetest::TestApiServer& server)
{
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web","namespace":"default"},
        "spec":{"containers":[{"name":"app","image":"app:1"}]},"status":{"phase":"Running"}})")
                    .as_object());
}

void ExecCatOutput(benchmark::State& state)
{
    kubetest::TestApiServer server;
    seedPod(server);
    auto session = openCat(server);
    const std::string chunk(benchsupport::chunkBytes, 'x');
    for (auto _ : state) {
        // Sending never waits: the whole round is queued, then read back as it comes.
        for (std::size_t sent = 0; sent < benchsupport::roundBytes; sent += chunk.size())
            session->write(chunk);
        if (clienttest::run(readOutput(session, benchsupport::roundBytes)) < benchsupport::roundBytes)
            throw std::runtime_error("the exec output ended early");
    }
    session->close();
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(benchsupport::roundBytes));
}
BENCHMARK(ExecCatOutput)->Unit(benchmark::kMillisecond)->UseRealTime();

// kubectl's start-up (its process, kubeconfig, connection) is timed apart and taken off, so that
// what is compared is its streaming alone; a round large enough to dwarf the noise of that.
constexpr std::size_t kubectlRoundBytes = 64 * 1024 * 1024;

// Seconds that `kubectl exec -i web -- cat`, its standard input read from `input`, took to end.
double runKubectlCat(const std::filesystem::path& kubeconfig, const std::filesystem::path& input)
{
    return benchsupport::timeKubectl(kubeconfig, {"--context", "token", "exec", "-i", "web", "-c", "app", "--", "cat"},
                                     input);
}

// The baseline: `kubectl exec -i … -- cat > /dev/null` through the same test API server and pod.
void KubectlExecCat(benchmark::State& state)
{
    if (!benchsupport::kubectlInstalled()) {
        state.SkipWithError("kubectl is not installed");
        return;
    }
    kubetest::TestApiServer server;
    seedPod(server);
    const auto folder = std::filesystem::temp_directory_path() / ("dorvane-bench-kubectl-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    server.writeKubeconfig(folder / "config");
    const auto empty = folder / "empty", full = folder / "input";
    std::ofstream(empty).flush();
    {
        std::ofstream out(full, std::ios::binary);
        const std::string chunk(benchsupport::chunkBytes, 'x');
        for (std::size_t written = 0; written < kubectlRoundBytes; written += chunk.size())
            out << chunk;
    }
    for (auto _ : state) {
        const double startUp = runKubectlCat(folder / "config", empty);
        const double whole = runKubectlCat(folder / "config", full);
        state.SetIterationTime(std::max(whole - startUp, 1e-6));
    }
    std::filesystem::remove_all(folder);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kubectlRoundBytes));
}
BENCHMARK(KubectlExecCat)->Unit(benchmark::kMillisecond)->UseManualTime();

void DirectLoopbackEcho(benchmark::State& state)
{
    benchsupport::LoopbackEchoServer echo;
    const int fd = benchsupport::connectLoopback(echo.port());
    for (auto _ : state)
        benchsupport::echoRound(fd, benchsupport::roundBytes);
    ::close(fd);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(benchsupport::roundBytes));
}
BENCHMARK(DirectLoopbackEcho)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
