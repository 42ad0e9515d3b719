// The stuck-deletion sweep of a cluster with 60 listable kinds and 50,000 objects, 200 of them stuck
// in deletion, against the test API server: the whole sweep (every metadata-only list, the owner
// probes, the publication) and the main thread's CPU time. (That at most 12 lists are in flight is
// the model's test.)
#include "Dorvane/detector/StuckDeleteModel.h"
#include "Dorvane/session/ClusterSession.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/defaults/UserDefaults.h"
#include "tests/support/TestApiServer.h"

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <random>

namespace {

using namespace std::chrono_literals;

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

template <typename Predicate>
bool runUntil(boost::asio::io_context& io, Predicate done, std::chrono::seconds bound = 60s)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        io.run_for(1ms);
        io.restart();
    }
    return true;
}

std::string crd(int i)
{
    const std::string n = std::to_string(i);
    return R"({"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition","metadata":{"name":"gadget)" + n +
           R"(s.bench.example.com"},"spec":{"group":"bench.example.com","scope":"Namespaced","names":{"plural":"gadget)" + n +
           R"(s","singular":"gadget)" + n + R"(","kind":"Gadget)" + n +
           R"("},"versions":[{"name":"v1","served":true,"storage":true,"schema":{"openAPIV3Schema":{"type":"object","x-kubernetes-preserve-unknown-fields":true}}}]}})";
}

void SweepOf50000ObjectsIn60Kinds(benchmark::State& state)
{
    kubetest::TestApiServer server({0, 4, ""});
    std::random_device random;
    const auto folder = std::filesystem::temp_directory_path() / ("dorvane-sweep-bench-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    server.writeKubeconfig(folder / "config");
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"bench"}})").as_object());

    boost::asio::io_context io;
    dorvane::async::ScopedMainExecutor main(io.get_executor());
    dorvane::ClusterSession::Environment environment;
    environment.defaults = std::make_shared<dorvane::UserDefaults>(folder / "defaults.json");
    environment.variables = dorvane::EnvironmentVariables(
        {{"KUBECONFIG", (folder / "config").string()}, {"HOME", folder.string()}});
    auto session = dorvane::ClusterSession::create(environment);
    session->loadKubeConfig("admin");
    runUntil(io, [&] { return session->discoveryComplete(); });

    // Custom kinds until 60 are swept, their objects spread over them; every 250th is stuck.
    int crds = 0;
    while (dorvane::detector::StuckDeleteModel::sweptKinds(session->catalog()).size() < 60) {
        server.seed(boost::json::parse(crd(crds++)).as_object());
        io.run_for(50ms);
        io.restart();
    }
    runUntil(io, [&] { return dorvane::detector::StuckDeleteModel::sweptKinds(session->catalog()).size() >= 60; });
    for (int i = 0; i < 50000; ++i) {
        const int kind = i % crds;
        const std::string name = "g-" + std::to_string(i);
        auto object = boost::json::parse(R"({"apiVersion":"bench.example.com/v1","kind":"Gadget)" + std::to_string(kind) +
                                         R"(","metadata":{"name":")" + name + R"(","namespace":"bench","labels":{"app":"bench"},
            "ownerReferences":[{"apiVersion":"v1","kind":"ConfigMap","name":"owner-)" + std::to_string(i % 50) +
                                         R"(","uid":"u)" + std::to_string(i % 50) + R"("}]},"spec":{"size":)" +
                                         std::to_string(i) + "}}")
                          .as_object();
        if (i % 250 == 0)
            object["metadata"].as_object()["finalizers"] = boost::json::array{"bench.example.com/hold"};
        server.seed(object);
        if (i % 250 == 0)
            server.modify({{"bench.example.com", "gadget" + std::to_string(kind) + "s"}, "bench", name},
                          [](boost::json::object& o) {
                              o["metadata"].as_object()["deletionTimestamp"] = "2026-01-02T03:04:05Z";
                          });
    }

    auto model = dorvane::detector::StuckDeleteModel::create(session);
    std::size_t found = 0;
    double mainMs = 0;
    for (auto _ : state) {
        const double before = threadCpuMilliseconds();
        bool done = false;
        boost::asio::co_spawn(io, model->scan(), [&](std::exception_ptr) { done = true; });
        runUntil(io, [&] { return done; });
        mainMs = threadCpuMilliseconds() - before;
        found = model->found().size();
    }
    state.counters["kinds"] = double(model->kindsScanned());
    state.counters["stuck"] = double(found);
    state.counters["main_thread_ms"] = mainMs;
    model.reset();
    session->teardown();
    runUntil(io, [&] { return session->runningTaskCount() == 0; });
    session.reset();
    io.run_for(200ms);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(SweepOf50000ObjectsIn60Kinds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
