// One poll of the Cluster API topology over 2,000 objects against the test API server: every kind's
// list (decoded where it was read), the forest rebuilt and the conditions recorded. The main
// thread's CPU time per poll is the figure that matters: the pane repeats it every 4 s.
#include "Dorvane/detector/ClusterTopologyModel.h"
#include "bench/BenchSession.h"
#include "bench/CpuTime.h"
#include "tests/support/ClusterApiEstate.h"
#include "tests/support/TestApiServer.h"

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/json.hpp>

#include <chrono>
#include <functional>

namespace {

using boost::json::array;
using boost::json::object;

object owned(const char* apiVersion, const char* kind, const std::string& name, const object* owner)
{
    object metadata{{"name", name}, {"namespace", kubetest::clusterApiNamespace}};
    if (owner) {
        const auto& meta = owner->at("metadata").as_object();
        metadata["ownerReferences"] = array{object{{"apiVersion", owner->at("apiVersion")}, {"kind", owner->at("kind")},
                                                  {"name", meta.at("name")}, {"uid", meta.at("uid")}, {"controller", true}}};
    }
    object status{{"phase", "Running"},
                  {"conditions", array{object{{"type", "Ready"}, {"status", "True"}, {"lastTransitionTime", "2026-01-02T03:04:05Z"}},
                                       object{{"type", "InfrastructureReady"}, {"status", "True"},
                                              {"lastTransitionTime", "2026-01-02T03:04:05Z"}}}}};
    return object{{"apiVersion", apiVersion}, {"kind", kind}, {"metadata", metadata}, {"status", status}};
}

void PollOf2000TopologyObjects(benchmark::State& state)
{
    kubetest::TestApiServer server({0, 4, ""});
    benchsupport::BenchSession bench(server, "topology");
    auto seed = [&](object item) { return server.seed(std::move(item)); };
    // The estate's kinds and objects, then clusters of one deployment, one set and 20 machines, each
    // machine with its provider machine, virtual machine and instance, until 2,000 objects.
    kubetest::seedClusterApi(seed, std::chrono::system_clock::now());
    std::size_t objects = 0;
    for (int c = 0; objects < 2000; ++c) {
        const std::string name = "bench-" + std::to_string(c);
        const auto cluster = seed(owned("cluster.x-k8s.io/v1beta1", "Cluster", name, nullptr));
        const auto deployment = seed(owned("cluster.x-k8s.io/v1beta1", "MachineDeployment", name + "-md-0", &cluster));
        const auto set = seed(owned("cluster.x-k8s.io/v1beta1", "MachineSet", name + "-md-0-x", &deployment));
        objects += 3;
        for (int m = 0; m < 20 && objects < 2000; ++m, objects += 4) {
            const std::string machineName = name + "-md-0-x-" + std::to_string(m);
            const auto machine = seed(owned("cluster.x-k8s.io/v1beta1", "Machine", machineName, &set));
            seed(owned("infrastructure.cluster.x-k8s.io/v1alpha1", "KubevirtMachine", machineName, &machine));
            const auto vm = seed(owned("kubevirt.io/v1", "VirtualMachine", machineName, nullptr));
            seed(owned("kubevirt.io/v1", "VirtualMachineInstance", machineName, &vm));
        }
    }

    auto model = dorvane::detector::ClusterTopologyModel::create(bench.connect());
    double mainMs = 0;
    double firstMs = -1;
    for (auto _ : state) {
        const double before = benchsupport::threadSeconds();
        bool done = false;
        boost::asio::co_spawn(bench.io, model->reload(), [&](std::exception_ptr) { done = true; });
        benchsupport::runUntil(bench.io, [&] { return done; });
        const double spent = (benchsupport::threadSeconds() - before) * 1000.0;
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
