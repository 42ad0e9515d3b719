// Exec output throughput on loopback: `cat` of a 64 MiB file in a pod of the test API server, through
// the Exec tab's model (its interactive shell, as the terminal is fed) and through the exec session
// alone; against `kubectl exec … cat <file> > /dev/null` on the same server and pod, and bytes over
// a direct loopback TCP connection to an echo.
#include "Dorvane/exec/ExecTerminalModel.h"
#include "Dorvane/streaming/ExecSession.h"
#include "Platform/async/MainExecutor.h"
#include "bench/KubectlProcess.h"
#include "bench/LoopbackEcho.h"
#include "tests/Dorvane/TestLoop.h"
#include "tests/Dorvane/client/ClientTestSupport.h"

#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

namespace asio = boost::asio;
using dorvane::exec::ExecTerminalModel;
using dorvane::streaming::ExecEvent;
using dorvane::streaming::ExecSession;
using dorvane::streaming::KubeWebSocket;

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

constexpr const char* bigFile = "/data/big.log";
constexpr std::size_t fileBytes = 64 * 1024 * 1024;

void seedPod(kubetest::TestApiServer& server)
{
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web","namespace":"default"},
        "spec":{"containers":[{"name":"app","image":"app:1"}]},"status":{"phase":"Running"}})")
                    .as_object());
    server.setPodFile("default", "web", bigFile, fileBytes);
}

// The application's path: the Exec tab's model, running its interactive shell as it does for the
// user, with `cat` typed into it; the bytes go where the terminal would take them.
void ExecTerminalModelCat(benchmark::State& state)
{
    kubetest::TestApiServer server;
    seedPod(server);
    asio::io_context io;
    dorvane::async::ScopedMainExecutor main{io.get_executor()};
    std::size_t received = 0;
    std::string tail;
    auto model = ExecTerminalModel::create([&](std::string_view bytes) {
        received += bytes.size();
        tail.append(bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), 4)));
        if (tail.size() > 4)
            tail.erase(0, tail.size() - 4);
    });
    int client = 0;
    model->select({"token", "pods", "web"}, &client);
    model->adoptContainers({"app"});
    model->setVisible(true);
    model->connectIfNeeded(clienttest::tokenConfig(server), "default", "web", "app");
    auto prompt = [&] { return tail.ends_with("$ "); };
    if (!dorvane::testing::runUntil(io, prompt))
        throw std::runtime_error("the shell did not start");
    for (auto _ : state) {
        received = 0;
        tail.clear();
        model->controller()->onTransportWrite(std::string("cat ") + bigFile + "\r");
        if (!dorvane::testing::runUntil(io, [&] { return received > fileBytes && prompt(); }, std::chrono::minutes(2)))
            throw std::runtime_error("the exec output ended early");
    }
    model->disconnect();
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fileBytes));
}
BENCHMARK(ExecTerminalModelCat)->Unit(benchmark::kMillisecond)->UseRealTime();

// The exec session alone, as kubectl runs it: `cat <file>` without a terminal, read to its end.
void ExecSessionCat(benchmark::State& state)
{
    kubetest::TestApiServer server;
    seedPod(server);
    for (auto _ : state) {
        KubeWebSocket::QueryItems query{
            {"command", "cat"}, {"command", bigFile}, {"container", "app"}, {"stdout", "true"}, {"stderr", "true"}};
        auto raw = clienttest::run(KubeWebSocket::connect(clienttest::tokenConfig(server),
                                                          "/api/v1/namespaces/default/pods/web/exec", query,
                                                          {ExecSession::v5Protocol, ExecSession::v4Protocol}));
        auto session = std::make_shared<ExecSession>(std::make_shared<KubeWebSocket>(std::move(raw)));
        if (clienttest::run(readOutput(session, fileBytes)) < fileBytes)
            throw std::runtime_error("the exec output ended early");
        session->close();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fileBytes));
}
BENCHMARK(ExecSessionCat)->Unit(benchmark::kMillisecond)->UseRealTime();

// Seconds that `kubectl exec -i web -c app -- <command>` took to end, its output thrown away.
// -i with an empty standard input: kubectl's stream set then matches the one it is known to serve.
double runKubectl(const std::filesystem::path& kubeconfig, const std::vector<std::string>& command)
{
    std::vector<std::string> arguments{"--context", "token", "exec", "-i", "web", "-c", "app", "--"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    return benchsupport::timeKubectl(kubeconfig, arguments);
}

// The baseline: `kubectl exec -i web -- cat <file> < /dev/null > /dev/null` through the same test API server and
// pod. kubectl's start-up (its process, kubeconfig, connection), timed with `true` in place of
// `cat`, is taken off, so that what is compared is its streaming alone.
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
    for (auto _ : state) {
        const double startUp = runKubectl(folder / "config", {"true"});
        const double whole = runKubectl(folder / "config", {"cat", bigFile});
        state.SetIterationTime(std::max(whole - startUp, 1e-6));
    }
    std::filesystem::remove_all(folder);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fileBytes));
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
