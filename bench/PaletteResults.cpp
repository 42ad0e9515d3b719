// One keystroke in the command palette: the whole result list recomputed over 300 kinds, 200
// namespaces, 50 contexts, 12 workspaces, 1,000 listed objects and a stored object search of 500
// hits (goal: under 2 ms on the main thread), for an object query and for a one-word query.
#include "Dorvane/palette/CommandPaletteEngine.h"

#include <benchmark/benchmark.h>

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

} // namespace
