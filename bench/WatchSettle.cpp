// A resource watcher of every pod against the test API server holding 50,000 pods that change 1,000
// times a second from before the first list: how long until it watches, whether it ever lists again,
// whether it has applied every change once the churn stops, and what share of a core its main thread
// (and the whole process, server included) spends while it follows the churn.
#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/watch/DynamicWatchClient.h"
#include "Dorvane/watch/ResourceWatcher.h"
#include "Platform/async/MainExecutor.h"
#include "bench/CpuTime.h"
#include "tests/support/TestApiServer.h"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <functional>


using namespace dorvane;
using Clock = std::chrono::steady_clock;

namespace {

using benchsupport::processSeconds;
using benchsupport::threadSeconds;

bool runUntil(boost::asio::io_context& io, const std::function<bool()>& done, Clock::duration bound)
{
    const auto limit = Clock::now() + bound;
    while (!done()) {
        if (Clock::now() > limit)
            return false;
        io.restart();
        io.run_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::size_t listsStarted(const kubetest::TestApiServer& server)
{
    std::size_t lists = 0;
    for (const auto& request : server.requests())
        if (request.path == "/api/v1/pods" && !request.query.count("watch") && !request.query.count("continue"))
            ++lists;
    return lists;
}

void BM_SettleUnderChurnOf50000Pods(benchmark::State& state)
{
    constexpr auto following = std::chrono::seconds(20);
    for (auto _ : state) {
        kubetest::TestApiServer server({0, 2, "pods:50000"});
        server.setChurn(1000);
        boost::asio::io_context io;
        async::ScopedMainExecutor main(io.get_executor());
        client::DynamicClient dynamicClient(
            [&] {
                kube::ClientConfiguration config;
                config.server = server.url();
                config.certificateAuthorityPem = server.credentials().caPem;
                config.authentication = kube::auth::Bearer{server.credentials().token};
                return config;
            }(),
            client::TransportLimits::standard());
        auto watcher = watch::ResourceWatcher::create();
        const auto started = Clock::now();
        watcher->start(watch::DynamicWatchClient::make(dynamicClient),
                       {"", "v1", "pods", "Pod", "pod", true, {"list", "watch"}, {"po"}, {"all"}}, std::nullopt,
                       std::nullopt, std::nullopt);
        const bool settled = runUntil(
            io, [&] { return watcher->state() == watch::ResourceWatcher::State::watching(); }, std::chrono::minutes(2));
        const double settleSeconds = std::chrono::duration<double>(Clock::now() - started).count();

        const auto generations = watcher->changes().generation;
        const double thread = threadSeconds();
        const double process = processSeconds();
        const auto followStart = Clock::now();
        runUntil(io, [] { return false; }, following);
        const double wall = std::chrono::duration<double>(Clock::now() - followStart).count();
        const double mainShare = (threadSeconds() - thread) / wall;
        const double processShare = (processSeconds() - process) / wall;
        const auto publications = watcher->changes().generation - generations;

        server.setChurn(0);
        const bool caughtUp = runUntil(
            io, [&] { return watcher->resourceVersion() == std::to_string(server.resourceVersion()); },
            std::chrono::seconds(60));

        state.counters["settle_s"] = settleSeconds;
        state.counters["settled"] = settled ? 1 : 0;
        state.counters["lists"] = double(listsStarted(server));
        state.counters["main_core_share"] = mainShare;
        state.counters["process_core_share"] = processShare;
        state.counters["publications_per_s"] = double(publications) / wall;
        state.counters["caught_up"] = caughtUp ? 1 : 0;
        state.counters["rows"] = double(watcher->rows().size());

        watcher->stop();
        runUntil(io, [&] { return !watcher->isRunning(); }, std::chrono::seconds(10));
        dynamicClient.shutdown();
        runUntil(io, [] { return false; }, std::chrono::milliseconds(100));
    }
}
BENCHMARK(BM_SettleUnderChurnOf50000Pods)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
