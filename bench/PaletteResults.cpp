// One keystroke in the command palette: the whole result list recomputed over 300 kinds, 200
// namespaces, 50 contexts, 12 workspaces, 1,000 listed objects and a stored object search of 500
// hits (goal: under 2 ms on the main thread), for an object query and for a one-word query. And
// the object search itself over 50,000 pods of the test API server (in a child process): its page
// of 500 listed end to end, from the end of the typing pause to the hits (goal: 100 ms).
#include "Dorvane/palette/CommandPaletteEngine.h"
#include "Dorvane/palette/CommandPaletteModel.h"
#include "Dorvane/palette/PaletteObjectSearch.h"
#include "Dorvane/session/SessionStore.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/defaults/UserDefaults.h"
#include "bench/ServerProcess.h"

#include <benchmark/benchmark.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

using namespace dorvane::palette;

namespace {

struct Estate {
    PaletteInputs inputs;
    ObjectSearchStore searches;
    std::vector<ObjectHit> listed;

    Estate()
    {
        for (int i = 0; i < 300; ++i) {
            dorvane::client::ResourceKind kind;
            kind.group = i == 0 ? "apps" : "group" + std::to_string(i % 40) + ".example.com";
            kind.version = "v1";
            kind.resource = i == 0 ? "deployments" : "widgets" + std::to_string(i);
            kind.kind = i == 0 ? "Deployment" : "Widget" + std::to_string(i);
            kind.singular = i == 0 ? "deployment" : "widget" + std::to_string(i);
            kind.shortNames = {i == 0 ? "deploy" : "wd" + std::to_string(i)};
            kind.namespaced = true;
            kind.verbs = {"get", "list", "watch"};
            inputs.catalog.push_back(kind);
            if (i < 10)
                inputs.favoriteKinds.push_back(kind);
        }
        for (int i = 0; i < 200; ++i)
            inputs.namespaceNames.push_back("team-" + std::to_string(i));
        for (int i = 0; i < 50; ++i)
            inputs.contextNames.push_back("cluster-" + std::to_string(i));
        for (int i = 0; i < 12; ++i)
            inputs.workspaces.push_back({"0E5A0000-0000-4000-8000-0000000000" + std::to_string(10 + i),
                                         "Workspace " + std::to_string(i)});
        inputs.modes = {dorvane::shell::WindowMode::firehose, dorvane::shell::WindowMode::certificates,
                        dorvane::shell::WindowMode::helm, dorvane::shell::WindowMode::detector};
        inputs.currentContextName = "cluster-0";
        inputs.namespaceScope = dorvane::ClusterSession::NamespaceScope::all();
        inputs.selectedKind = inputs.catalog.front();
        for (int i = 0; i < 1000; ++i)
            listed.push_back({"uid-" + std::to_string(i), "web-" + std::to_string(i), "team-" + std::to_string(i % 200)});
        inputs.forEachListedObject = [this](const PaletteInputs::ObjectVisitor& visit) {
            for (const auto& hit : listed)
                visit(hit.id, hit.name, hit.namespaceName);
        };
        std::vector<ObjectHit> hits;
        for (int i = 0; i < 500; ++i)
            hits.push_back({"d-" + std::to_string(i), "web-" + std::to_string(i), "team-" + std::to_string(i % 200)});
        const CommandPaletteEngine engine(inputs, searches);
        searches[engine.objectSearchKey(inputs.catalog.front())] = PaletteSearchResult<ObjectHit>::loaded(hits, true);
    }
};

void recompute(benchmark::State& state, const std::string& query)
{
    const Estate estate;
    std::size_t listed = 0;
    for (auto _ : state) {
        const auto results = CommandPaletteEngine(estate.inputs, estate.searches).results(query);
        listed = results.size();
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["entries"] = static_cast<double>(listed);
}

void objectQuery(benchmark::State& state) { recompute(state, "deploy web-4"); }
void oneWord(benchmark::State& state) { recompute(state, "te"); }

BENCHMARK(objectQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(oneWord)->Unit(benchmark::kMicrosecond);

// Runs the main loop until `done` holds or `limit` has passed; returns whether it holds.
bool runUntil(boost::asio::io_context& io, const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    auto awake = boost::asio::make_work_guard(io);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        io.run_for(std::chrono::milliseconds(1));
        io.restart();
    }
    return true;
}

void objectSearchOf50000Pods(benchmark::State& state)
{
    constexpr int podCount = 50000;
    std::random_device random;
    const auto folder = std::filesystem::temp_directory_path() / ("dorvane-palette-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    const auto kubeconfig = folder / "config";
    {
        // Forked first: the child must not inherit the application's threads.
        benchsupport::ServerProcess server({"pods:" + std::to_string(podCount), 0, kubeconfig, 0});
        boost::asio::io_context io;
        dorvane::async::ScopedMainExecutor main(io.get_executor());
        dorvane::ClusterSession::Environment environment;
        environment.defaults = std::make_shared<dorvane::UserDefaults>(folder / "defaults.json");
        environment.variables =
            dorvane::EnvironmentVariables({{"KUBECONFIG", kubeconfig.string()}, {"HOME", folder.string()}});
        dorvane::SessionStore sessions(environment);
        auto session = sessions.acquire("token");
        if (!runUntil(io, [&] { return session->discoveryComplete() && session->dynamicClient(); }, std::chrono::seconds(60))) {
            state.SkipWithError("the session did not connect");
            return;
        }
        session->selectNamespace(dorvane::ClusterSession::NamespaceScope::all());
        double milliseconds = 0;
        std::size_t hits = 0;
        int round = 0;
        for (auto _ : state) {
            // A model per search, so no search is answered from the cache of an earlier one.
            CommandPaletteModel model(session.get(), {}, [] { return std::vector<dorvane::shell::WindowMode>{}; }, {}, "");
            model.present();
            model.setQuery("po web-" + std::to_string(++round % 10));
            const auto start = std::chrono::steady_clock::now();
            const bool listed = runUntil(io, [&] {
                const auto* search = model.currentSearchState();
                return search && (search->isLoaded() || search->isProblem());
            }, std::chrono::seconds(30));
            const auto* search = model.currentSearchState();
            if (!listed || !search->isLoaded()) {
                state.SkipWithError(search ? search->message.c_str() : "the search did not end");
                return;
            }
            const double total = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            milliseconds = total - double(PaletteObjectSearch::pause.count());
            state.SetIterationTime(milliseconds / 1000);
            hits = search->items.size();
            if (hits == 0) {
                state.SkipWithError("the search listed no pods");
                return;
            }
        }
        state.counters["hits"] = double(hits);
        state.counters["ms_after_pause"] = milliseconds;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

BENCHMARK(objectSearchOf50000Pods)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
