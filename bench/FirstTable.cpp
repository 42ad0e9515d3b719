// The first table of every pod: a resource watcher lists 10,000, 50,000 and 150,000 pods from the test
// API server in pages of 500 until it watches. The server runs in a child process, so that the CPU
// time counted (this process's, every thread) is the client's alone: transport, decoding, the rows
// and their first publication; the main thread sleeps until the rows are in, as an application's
// does. Reported per row; it should stay flat as the rows grow. The first run of a size is also
// reported alone: it takes its memory fresh from the kernel, as an application's first table does,
// where later runs reuse what the allocator kept.
#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/watch/DynamicWatchClient.h"
#include "Dorvane/watch/ResourceWatcher.h"
#include "Platform/async/MainExecutor.h"
#include "bench/CpuTime.h"
#include "bench/ServerProcess.h"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/signals2/connection.hpp>

#include <chrono>
#include <string>
#include <utility>


using namespace dorvane;
using Clock = std::chrono::steady_clock;

namespace {

using benchsupport::processSeconds;

bool runUntil(boost::asio::io_context& io, const std::function<bool()>& done, Clock::duration bound)
{
    const auto limit = Clock::now() + bound;
    while (!done()) {
        if (Clock::now() > limit)
            return false;
        io.restart();
        io.run_for(std::chrono::milliseconds(2));
    }
    return true;
}

void BM_FirstTableOfPods(benchmark::State& state)
{
    const int pods = int(state.range(0));
    benchsupport::ServerProcess server({"pods:" + std::to_string(pods), 0, {}});
    double cpu = 0, first = 0;
    bool firstRun = true;
    for (auto _ : state) {
        boost::asio::io_context io;
        async::ScopedMainExecutor main(io.get_executor());
        kube::ClientConfiguration config;
        config.server = server.url;
        config.certificateAuthorityPem = server.caPem;
        config.authentication = kube::auth::Bearer{server.token};
        client::DynamicClient dynamicClient(config, client::TransportLimits::standard());
        auto watcher = watch::ResourceWatcher::create();
        const double before = processSeconds();
        watcher->start(watch::DynamicWatchClient::make(dynamicClient),
                       {"", "v1", "pods", "Pod", "pod", true, {"list", "watch"}, {"po"}, {"all"}}, std::nullopt,
                       std::nullopt, std::nullopt);
        // Woken only by what is posted to it, as an application's loop is: the main thread's time
        // is then the client's work, not a poll of the rows.
        bool listed = false;
        {
            boost::signals2::scoped_connection whenListed = watcher->rowsChanged.connect([&] {
                if (watcher->rows().size() == std::size_t(pods)) {
                    listed = true;
                    io.stop();
                }
            });
            boost::asio::steady_timer bound(io, std::chrono::minutes(5));
            bound.async_wait([&](boost::system::error_code error) {
                if (!error)
                    io.stop();
            });
            io.run();
        }
        const double spent = processSeconds() - before;
        cpu += spent;
        if (std::exchange(firstRun, false))
            first = spent;
        if (!listed)
            state.SkipWithError("the watcher did not list every pod");
        watcher->stop();
        runUntil(io, [&] { return !watcher->isRunning(); }, std::chrono::seconds(10));
        dynamicClient.shutdown();
        runUntil(io, [] { return false; }, std::chrono::milliseconds(50));
    }
    state.counters["client_cpu_us_per_row"] = cpu / double(state.iterations()) / pods * 1e6;
    state.counters["first_run_us_per_row"] = first / pods * 1e6;
    if (state.iterations() > 1)
        state.counters["later_runs_us_per_row"] = (cpu - first) / double(state.iterations() - 1) / pods * 1e6;
}
BENCHMARK(BM_FirstTableOfPods)->Arg(10000)->Arg(50000)->Arg(150000)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
