// Pod log ingest on loopback: a fast stream of 120-byte lines from the test API server read,
// decoded, levelled and taken into a log buffer model, as the Logs tab does for one container;
// against `kubectl logs -f` of the same pod on the same server, its output to /dev/null. Beside
// them, the parts on their own: the same stream only read and cut into lines (the server and TLS),
// and the cutting, decoding and levelling of received chunks in memory. And the memory a full
// buffer holds, per retained line.
#include "Dorvane/client/LogLineSplitter.h"
#include "Dorvane/logs/LogBufferModel.h"
#include "Dorvane/logs/LogStreamMerge.h"
#include "Dorvane/logs/LogStreams.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/PinnedLoopGroup.h"
#include "bench/KubectlProcess.h"
#include "tests/Dorvane/client/ClientTestSupport.h"

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json/parse.hpp>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

namespace asio = boost::asio;
using namespace dorvane::logs;

constexpr std::size_t lineBytes = 120;
constexpr std::size_t streamLines = 200'000;

// Line n: a time, a level word on some lines (the detector reads them) and filler to 120 bytes.
std::string lineText(std::size_t n)
{
    static const char* const levels[] = {"INFO", "INFO", "INFO", "WARN", "INFO", "ERROR", "DEBUG", "INFO"};
    std::string text = "2026-12-16T08:00:00.000Z " + std::string(levels[n % 8]) + " request " + std::to_string(n) +
                       " served path=/api/v1/items status=200 ";
    text.resize(lineBytes, 'x');
    return text;
}

void seedPod(kubetest::TestApiServer& server)
{
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web","namespace":"default"},
        "spec":{"nodeName":"node-1","containers":[{"name":"app","image":"app:1"},{"name":"idle","image":"app:1"}]},
        "status":{"phase":"Running"}})")
                    .as_object());
    kubetest::LogScript fast;
    fast.burstLines = streamLines;
    fast.burstText = lineText;
    server.setLogScript("default", "web", "app", fast);
}

// The server with the fast pod, a client of it and the source of the pod's app container.
struct FastPod {
    FastPod() { seedPod(server); }
    ~FastPod() { client.shutdown(); }

    kubetest::TestApiServer server;
    dorvane::client::DynamicClient client{clienttest::tokenConfig(server)};
    const LogSource source{"token", client, "default/web", {"app"}, false, false, std::nullopt};
};

void reportStreamed(benchmark::State& state)
{
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(streamLines));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(streamLines * (lineBytes + 1)));
}

void LogIngestFollow(benchmark::State& state)
{
    FastPod pod;
    std::int64_t accounted = 0;
    for (auto _ : state) {
        asio::io_context io;
        dorvane::async::ScopedMainExecutor main{io.get_executor()};
        auto model = LogBufferModel::create();
        asio::co_spawn(io, startLogStreams(pod.source, false, pod.client, model), asio::detached);
        io.run();
        // Every line is retained, evicted or counted lost: none goes unaccounted.
        accounted = static_cast<std::int64_t>(model->lines().size()) + model->historyEvictions() + model->ingressLoss();
        if (accounted != static_cast<std::int64_t>(streamLines))
            throw std::runtime_error("lines unaccounted for: " + std::to_string(accounted));
    }
    reportStreamed(state);
}
BENCHMARK(LogIngestFollow)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same stream only read and cut into lines on a stream loop, as a producer reads it, without
// records or a model: what the server and TLS allow.
void LogStreamReadOnly(benchmark::State& state)
{
    FastPod pod;
    for (auto _ : state) {
        auto read = [](dorvane::client::PullLogLines lines) -> asio::awaitable<std::size_t> {
            std::size_t count = 0;
            for (auto batch = co_await lines.nextLines(); !batch.empty(); batch = co_await lines.nextLines())
                count += batch.size();
            co_return count;
        };
        auto loop = dorvane::async::PinnedLoopGroup::shared().next().get_executor();
        auto lines = makeLineStream(pod.client, logRequestPath(pod.source), makeLogQuery(pod.source, "app"), loop, {});
        auto done = asio::co_spawn(loop, read(std::move(lines)), asio::use_future);
        if (done.get() != streamLines)
            throw std::runtime_error("lines missing");
    }
    reportStreamed(state);
}
BENCHMARK(LogStreamReadOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// Cutting, decoding and levelling alone: the stream's bytes in memory, handed over in chunks of
// the size a fast network read gathers, made into records as a producer makes them.
void LogDecodeAndLevel(benchmark::State& state)
{
    std::string body;
    for (std::size_t n = 1; n <= streamLines; ++n)
        body += lineText(n) + "\n";
    constexpr std::size_t chunkBytes = 64 * 1024;
    std::size_t records = 0;
    for (auto _ : state) {
        dorvane::client::LogLineSplitter splitter(1048576);
        records = 0;
        for (std::size_t at = 0; at < body.size(); at += chunkBytes) {
            std::vector<std::string> lines;
            splitter.feed(std::string_view(body).substr(at, chunkBytes), lines);
            auto made = LogRecord::makeAll(std::nullopt, std::move(lines));
            records += made.size();
            benchmark::DoNotOptimize(made.data());
        }
    }
    if (records != streamLines)
        throw std::runtime_error("lines missing");
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(streamLines));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(body.size()));
}
BENCHMARK(LogDecodeAndLevel)->Unit(benchmark::kMillisecond);

// The reference: `kubectl logs -f web -c app` of the same stream, its start-up (process,
// kubeconfig, connection, an empty log) timed apart and taken off.
void KubectlLogsFollow(benchmark::State& state)
{
    if (!benchsupport::kubectlInstalled()) {
        state.SkipWithError("kubectl is not installed");
        return;
    }
    kubetest::TestApiServer server;
    seedPod(server);
    const auto folder = std::filesystem::temp_directory_path() / ("dorvane-bench-logs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto kubeconfig = folder / "config";
    server.writeKubeconfig(kubeconfig);
    for (auto _ : state) {
        const double startUp =
            benchsupport::timeKubectl(kubeconfig, {"--context", "token", "logs", "-f", "web", "-c", "idle"});
        const double whole = benchsupport::timeKubectl(kubeconfig, {"--context", "token", "logs", "-f", "web", "-c", "app"});
        state.SetIterationTime(std::max(whole - startUp, 1e-6));
    }
    std::filesystem::remove_all(folder);
    reportStreamed(state);
}
BENCHMARK(KubectlLogsFollow)->Unit(benchmark::kMillisecond)->UseManualTime();

std::size_t heapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A buffer filled to its bound through the same path as a stream (pending, then one publication),
// and the heap it holds per retained line. `lineLength` 120 fills the 10,000 lines first, 2,000
// the 8 MiB first.
void LogBufferMemoryPerLine(benchmark::State& state)
{
    const auto lineLength = static_cast<std::size_t>(state.range(0));
    double perLine = 0;
    std::size_t retained = 0;
    for (auto _ : state) {
        asio::io_context io;
        dorvane::async::ScopedMainExecutor main{io.get_executor()};
        const std::size_t before = heapInUse();
        auto model = LogBufferModel::create();
        const auto token = model->begin(LogSource{"ctx", std::nullopt, "default/web", {"app"}, false, false, std::nullopt}, false);
        // Twice the bound: the history evicts as it would under a long stream. Published well
        // inside the pending bound (1 MiB), so that nothing is lost on the way.
        const std::size_t flushEvery = std::max<std::size_t>(1, 512 * 1024 / lineLength);
        for (std::size_t n = 1; n <= 2 * LogBufferModel::historyLines; ++n) {
            std::string text = lineText(n);
            text.resize(lineLength, 'x');
            model->enqueue(LogRecord::make(std::nullopt, std::move(text)), token);
            if (n % flushEvery == 0)
                model->flushPending(token);
        }
        model->flushPending(token);
        retained = model->lines().size();
        perLine = double(heapInUse() - before) / double(retained);
        benchmark::DoNotOptimize(model->retainedBytes());
        model.reset();
        io.run();
    }
    state.counters["retained_lines"] = double(retained);
    state.counters["heap_bytes_per_line"] = perLine;
    state.counters["text_bytes_per_line"] = double(lineLength);
}
BENCHMARK(LogBufferMemoryPerLine)->Arg(120)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
