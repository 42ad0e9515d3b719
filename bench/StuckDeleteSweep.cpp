// The stuck-deletion sweep of a cluster with 60 listable kinds and 50,000 objects, 200 of them stuck
// in deletion, against the test API server: the whole sweep (every metadata-only list, the owner
// probes, the publication) and the main thread's CPU time. (That at most 12 lists are in flight is
// the model's test.)
#include "Dorvane/detector/StuckDeleteModel.h"
#include "bench/BenchSession.h"
#include "bench/CpuTime.h"
#include "tests/support/TestApiServer.h"

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/json.hpp>

#include <algorithm>

namespace {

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
    benchsupport::BenchSession bench(server, "sweep");
    auto& io = bench.io;
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"bench"}})").as_object());

    const auto session = bench.connect();

    // As many custom kinds as make 60 swept kinds with the built-in ones, their objects spread over
    // them; every 250th is stuck. The catalogue takes the kinds up a while after they are seeded, so
    // they are counted beforehand rather than seeded until it shows 60.
    const auto swept = [&] { return dorvane::detector::StuckDeleteModel::sweptKinds(session->catalog()).size(); };
    const int crds = 60 - int(swept());
    for (int i = 0; i < crds; ++i)
        server.seed(boost::json::parse(crd(i)).as_object());
    if (crds <= 0 || !benchsupport::runUntil(io, [&] { return swept() >= 60; })) {
        state.SkipWithError("the catalogue does not hold 60 swept kinds");
        return;
    }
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
        const double before = benchsupport::threadSeconds();
        bool done = false;
        boost::asio::co_spawn(io, model->scan(), [&](std::exception_ptr) { done = true; });
        benchsupport::runUntil(io, [&] { return done; });
        mainMs = (benchsupport::threadSeconds() - before) * 1000.0;
        found = model->found().size();
    }
    state.counters["kinds"] = double(model->kindsScanned());
    state.counters["stuck"] = double(found);
    state.counters["main_thread_ms"] = mainMs;
    model.reset();
}
BENCHMARK(SweepOf50000ObjectsIn60Kinds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
