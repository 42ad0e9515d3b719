// One poll of the Cluster API topology over 2,000 objects against the test API server: every kind's
// list (decoded where it was read), the forest rebuilt and the conditions recorded. The main
// thread's CPU time per poll is the figure that matters: the pane repeats it every 4 s. The first
// poll, when every condition is new to the session's history, is measured on a history emptied
// after one poll of another model, as a pane opened in a running application finds it; the very
// first poll of the process (its first lists, thread pools and code pages) is reported beside it.
#include "Dorvane/detector/ClusterTopologyModel.h"
#include "bench/BenchSession.h"
#include "bench/CpuTime.h"
#include "bench/TopologyEstate.h"

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>

#include <chrono>
#include <functional>

namespace {

void PollOf2000TopologyObjects(benchmark::State& state)
{
    kubetest::TestApiServer server({0, 4, ""});
    benchsupport::BenchSession bench(server, "topology");
    benchsupport::seedTopologyOf2000Objects(server);

    const auto& session = bench.connect();
    // The main thread's milliseconds of one reload, the loop blocking between its handlers (the
    // 1 ms turns of runUntil would add CPU time of their own).
    const auto pollMs = [&](dorvane::detector::ClusterTopologyModel& polled) {
        const double before = benchsupport::threadSeconds();
        bool done = false;
        boost::asio::co_spawn(bench.io, polled.reload(), [&](std::exception_ptr) { done = true; });
        while (!done)
            if (bench.io.run_one_for(std::chrono::milliseconds(100)) == 0 && bench.io.stopped())
                bench.io.restart();
        return (benchsupport::threadSeconds() - before) * 1000.0;
    };
    state.counters["main_thread_ms_first_poll_of_process"] =
        pollMs(*dorvane::detector::ClusterTopologyModel::create(session));
    session->conditionHistory().reset();

    auto model = dorvane::detector::ClusterTopologyModel::create(session);
    double mainMs = 0;
    double firstMs = -1;
    for (auto _ : state) {
        const double spent = pollMs(*model);
        if (firstMs < 0)
            firstMs = spent;
        mainMs += spent;
    }
    std::size_t nodes = 0;
    std::function<void(const std::vector<dorvane::detector::TopologyNode>&)> count = [&](const auto& list) {
        for (const auto& node : list) {
            ++nodes;
            if (node.children)
                count(*node.children);
        }
    };
    count(model->roots());
    state.counters["nodes"] = double(nodes);
    // The first poll records every condition into the history; later ones only what changed.
    state.counters["main_thread_ms_first_poll"] = firstMs;
    state.counters["main_thread_ms_later_polls"] = (mainMs - firstMs) / double(state.iterations() - 1);
    model.reset();
}
BENCHMARK(PollOf2000TopologyObjects)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

} // namespace
