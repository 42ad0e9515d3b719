// One round of the fleet overview's probes over 50 contexts of which 10 accept and never answer,
// against a fleet of test API servers: the whole round against its bound of ceil(10/4) read
// deadlines and 5 s, the slowest reachable context from its probe's start to its landed state, the
// main thread's CPU time per landed probe and the resident memory the round adds per context. The
// read deadline is 3 s instead of 60 s, so that the round takes seconds; the bound scales with it.
// (That no more than four probes are in flight is the scheduler's and the model's test.)
#include "Dorvane/fleet/FleetModel.h"
#include "Platform/async/MainExecutor.h"
#include "tests/support/fleet/FleetScenario.h"

#include <benchmark/benchmark.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using dorvane::fleet::FleetModel;
using dorvane::fleet::FleetProbe;

constexpr std::chrono::seconds deadline{3};

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void FleetRoundOf50ContextsWith10Silent(benchmark::State& state)
{
    kubetest::FleetScenario fleet({29, 9});
    std::random_device random;
    const auto folder = std::filesystem::temp_directory_path() / ("dorvane-fleet-bench-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    fleet.writeKubeconfig(folder / "config");

    for (auto _ : state) {
        boost::asio::io_context io;
        dorvane::async::ScopedMainExecutor main(io.get_executor());
        std::map<std::string, std::chrono::steady_clock::time_point> started, landed;
        FleetModel::Options options;
        options.environment = dorvane::EnvironmentVariables({{"KUBECONFIG", (folder / "config").string()}});
        options.probeLimits.readDeadline = deadline;
        options.probe = [&started](std::string name, dorvane::kube::ClientConfiguration config) {
            started[name] = std::chrono::steady_clock::now();
            return FleetProbe::probe(std::move(config), [] {
                auto limits = dorvane::client::TransportLimits::standard();
                limits.readDeadline = deadline;
                return limits;
            }());
        };
        auto model = FleetModel::create(std::move(options), io.get_executor());
        auto connection = model->changed.connect([&] {
            for (const auto& [name, item] : model->states())
                if (!std::holds_alternative<FleetModel::Probing>(item) && !landed.count(name))
                    landed[name] = std::chrono::steady_clock::now();
            if (landed.size() == model->contexts().size())
                io.stop();
        });
        const double memoryBefore = residentMiB();
        const double cpuBefore = threadCpuMilliseconds();
        const auto begin = std::chrono::steady_clock::now();
        model->load();
        // The loop sleeps while no probe has anything for the main thread, as the application's does.
        auto awake = boost::asio::make_work_guard(io);
        io.run_for(120s);
        const auto round = std::chrono::steady_clock::now() - begin;
        const double cpu = threadCpuMilliseconds() - cpuBefore;
        const double memory = residentMiB() - memoryBefore;
        double slowestReachable = 0;
        for (const auto& [name, item] : model->states())
            if (std::holds_alternative<FleetModel::Reachable>(item) && started.count(name))
                slowestReachable = std::max(
                    slowestReachable, std::chrono::duration<double>(landed[name] - started[name]).count());
        state.SetIterationTime(std::chrono::duration<double>(round).count());
        state.counters["contexts"] = double(model->contexts().size());
        state.counters["landed"] = double(landed.size());
        state.counters["round_s"] = std::chrono::duration<double>(round).count();
        state.counters["bound_s"] = 3.0 * std::chrono::duration<double>(deadline).count() + 5.0;
        state.counters["slowest_reachable_s"] = slowestReachable;
        state.counters["main_cpu_ms_per_probe"] = cpu / double(std::max<std::size_t>(1, landed.size()));
        state.counters["rss_MiB_per_context"] = memory / double(std::max<std::size_t>(1, model->contexts().size()));
        connection.disconnect();
        model->stopProbing();
        model.reset();
        for (int i = 0; i < 200; ++i) {
            io.run_for(5ms);
            io.restart();
        }
    }
    std::filesystem::remove_all(folder);
}

BENCHMARK(FleetRoundOf50ContextsWith10Silent)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
