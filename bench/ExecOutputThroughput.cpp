// Exec output throughput on loopback: standard output of `cat` in a pod of the test API server,
// fed through the same exec session, as the terminal reads it; against `kubectl exec -i … cat` on
// the same server and pod, and the same bytes over a direct loopback TCP connection to an echo.
#include "Dorvane/streaming/ExecSession.h"
#include "bench/LoopbackEcho.h"
#include "tests/Dorvane/client/ClientTestSupport.h"

#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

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

const char* const kubectl = "/usr/bin/kubectl";
// kubectl's start-up (its process, kubeconfig, connection) is timed apart and taken off, so that
// what is compared is its streaming alone; a round large enough to dwarf the noise of that.
constexpr std::size_t kubectlRoundBytes = 64 * 1024 * 1024;

// Seconds that `kubectl exec -i web -- cat`, its standard input read from `input`, took to end.
double runKubectlCat(const std::filesystem::path& kubeconfig, const std::filesystem::path& input)
{
    std::vector<std::string> arguments{kubectl, "--context", "token", "exec", "-i", "web", "-c", "app", "--", "cat"};
    std::vector<std::string> environment{"KUBECONFIG=" + kubeconfig.string(),
                                         "HOME=" + kubeconfig.parent_path().string()};
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view text(*variable);
        if (!text.starts_with("KUBECONFIG=") && !text.starts_with("HOME="))
            environment.emplace_back(text);
    }
    std::vector<char*> argv, envp;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const auto errors = kubeconfig.parent_path() / "kubectl.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, kubectl, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start kubectl");
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream text(errors);
        throw std::runtime_error("kubectl exec failed: " + std::string(std::istreambuf_iterator<char>(text), {}));
    }
    return elapsed;
}

// The baseline: `kubectl exec -i … -- cat > /dev/null` through the same test API server and pod.
void KubectlExecCat(benchmark::State& state)
{
    if (::access(kubectl, X_OK) != 0) {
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
