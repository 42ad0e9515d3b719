// The resource table's projection at 50,000 pod rows: the main-thread share of publishing a 500-event
// batch (taking the watcher's rows over) and the worker's projection and change for it; a sort change
// and one filter keystroke (worker time; the main thread only swaps the result in); and the heap held
// per row by the projection's result.
#include "Dorvane/tables/ProjectionChange.h"
#include "Dorvane/tables/ResourceProjection.h"
#include "Dorvane/tables/StandardTextRules.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

using namespace dorvane;
using namespace dorvane::tables;
using Semantic = CellComparator::Semantic;
using Order = CellComparator::Order;

namespace {

constexpr int rowCount = 50'000;

std::vector<client::TableColumnDefinition> podColumns()
{
    return {{"Name", "string", "name", {}, 0},       {"Ready", "string", {}, {}, 0},
            {"Status", "string", {}, {}, 0},         {"Restarts", "string", {}, {}, 0},
            {"Age", "string", {}, {}, 0},            {"IP", "string", {}, {}, 1},
            {"Node", "string", {}, {}, 1},           {"Nominated Node", "string", {}, {}, 1},
            {"Readiness Gates", "string", {}, {}, 1}};
}

Row podRow(int i, int generation = 0)
{
    watch::ResourceWatcher::RowItem item;
    item.name = "web-" + std::to_string(i);
    item.namespaceName = "team-" + std::to_string(i % 20);
    item.id = "7c5f0a3e-5d8f-4c1b-9e2a-" + std::to_string(100000000000 + i);
    item.cells = {client::JSONValue(item.name), "1/1", generation % 2 ? "Running" : "Pending",
                  std::to_string(i % 7) + " (3h ago)", "3d", "10.1." + std::to_string(i % 250) + ".7",
                  "node-" + std::to_string(i % 50), "<none>", "<none>"};
    item.created = kube::Timestamp(std::chrono::seconds(1'765'000'000 + i));
    kube::ObjectMeta meta;
    meta.uid = item.id;
    meta.name = item.name;
    meta.namespaceName = item.namespaceName;
    meta.labels = {{"app", "web"}, {"pod-template-hash", "5d8f9c7b6"}};
    item.metadata = meta;
    return std::make_shared<const watch::ResourceWatcher::RowItem>(std::move(item));
}

std::vector<Row> rows()
{
    std::vector<Row> out;
    out.reserve(rowCount);
    for (int i = 0; i < rowCount; ++i)
        out.push_back(podRow(i));
    std::sort(out.begin(), out.end(), [](const Row& a, const Row& b) {
        return std::tie(*a->namespaceName, a->name) < std::tie(*b->namespaceName, b->name);
    });
    return out;
}

ProjectionSource source(std::vector<Row> list, std::int64_t revision)
{
    ProjectionSource source;
    source.watcher = &rowCount;
    source.display = source.order = source.store = revision;
    source.rows = std::make_shared<const std::vector<Row>>(std::move(list));
    source.columns = podColumns();
    return source;
}

// 500 events: 400 rows change, 50 go, 50 come.
std::vector<Row> batch(std::vector<Row> list, int generation)
{
    for (int k = 0; k < 400; ++k) {
        std::size_t at = static_cast<std::size_t>((k * 997 + generation * 31) % list.size());
        list[at] = podRow(std::stoi(list[at]->name.substr(4)), generation);
    }
    for (int k = 0; k < 50; ++k)
        list.erase(list.begin() + static_cast<long>((k * 7919 + generation) % list.size()));
    for (int k = 0; k < 50; ++k) {
        Row added = podRow(rowCount + generation * 50 + k, generation);
        auto place = std::lower_bound(list.begin(), list.end(), added, [](const Row& a, const Row& b) {
            return std::tie(*a->namespaceName, a->name) < std::tie(*b->namespaceName, b->name);
        });
        list.insert(place, added);
    }
    return list;
}

const ResourceProjection::Intent byRestarts{"", true, {{3, Semantic::numeric, Order::reverse}}, "pods"};

void BM_BatchMainThreadTakeOver(benchmark::State& state)
{
    const std::vector<Row> published = batch(rows(), 1);
    for (auto _ : state) {
        // What the main thread does per publication: take the watcher's rows as an immutable source.
        ProjectionSource next = source(published, 2);
        benchmark::DoNotOptimize(next.rows->data());
    }
}
BENCHMARK(BM_BatchMainThreadTakeOver)->Unit(benchmark::kMillisecond);

void BM_BatchWorkerProjectionAndChange(benchmark::State& state)
{
    const std::vector<Row> base = rows();
    int generation = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResourceProjection projection(standardTextRules());
        std::vector<Row> before = projection.rebuild(source(base, 1), byRestarts, {});
        ProjectionSource next = source(batch(base, ++generation), 2);
        state.ResumeTiming();
        const std::vector<Row>& after = projection.rebuild(next, byRestarts, {});
        ProjectionChange change = ProjectionChange::between(before, after);
        benchmark::DoNotOptimize(change);
    }
}
BENCHMARK(BM_BatchWorkerProjectionAndChange)->Unit(benchmark::kMillisecond);

void BM_SortChange(benchmark::State& state)
{
    ProjectionSource all = source(rows(), 1);
    ResourceProjection projection(standardTextRules());
    ResourceProjection::Intent byName{"", true, {{0, Semantic::rowName, Order::forward}}, "pods"};
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        benchmark::DoNotOptimize(projection.rebuild(all, flip ? byRestarts : byName, {}).size());
    }
}
BENCHMARK(BM_SortChange)->Unit(benchmark::kMillisecond);

void BM_FilterKeystroke(benchmark::State& state)
{
    ProjectionSource all = source(rows(), 1);
    ResourceProjection projection(standardTextRules());
    ResourceProjection::Intent intent = byRestarts;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        intent.filter = flip ? "web-1" : "web-12";
        benchmark::DoNotOptimize(projection.rebuild(all, intent, {}).size());
    }
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

void BM_HeapPerRow(benchmark::State& state)
{
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        auto projection = std::make_unique<ResourceProjection>(standardTextRules());
        ProjectionSource all = source(rows(), 1);
        projection->rebuild(all, byRestarts, {});
        const std::size_t after = mallinfo2().uordblks;
        state.counters["bytes_per_row"] = static_cast<double>(after - before) / rowCount;
    }
}
BENCHMARK(BM_HeapPerRow)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
