// The resource table's projection at 50,000 pod rows: the main-thread share of publishing a 500-event
// batch (taking the watcher's rows over) and the worker's projection and change for it; a sort change
// and one filter keystroke (worker time; the main thread only swaps the result in); and the heap held
// per row by the projection's result.
#include "Dorvane/tables/ProjectionDiff.h"
#include "Dorvane/tables/ResourceProjection.h"
#include "Dorvane/tables/StandardTextRules.h"
#include "Platform/async/MainExecutor.h"
#include "bench/PublicationWait.h"
#include "bench/TablePodRows.h"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include <malloc.h>

using namespace dorvane;
using namespace dorvane::tables;
using Semantic = CellComparator::Semantic;
using Order = CellComparator::Order;

namespace {

using namespace dorvane::tables::bench;

const ResourceProjection::Intent byRestarts{"", true, {{3, Semantic::numeric, Order::reverse}}, "pods"};

void BM_BatchMainThreadTakeOver(benchmark::State& state)
{
    boost::asio::io_context io;
    async::ScopedMainExecutor main{io.get_executor()};
    auto watcher = watch::ResourceWatcher::create();
    watch::ResourceWatcher::Snapshot store;
    for (const Row& row : batch(rows(), 1))
        store.put(row);
    watcher->applySnapshot(std::move(store), podColumns(), "1");
    dorvane::bench::awaitPublication(io, *watcher);
    for (auto _ : state) {
        // What the main thread does per publication: take the watcher's rows as an immutable source.
        ProjectionSource next = ProjectionSource::of(*watcher, 1);
        benchmark::DoNotOptimize(next.rows->size());
    }
    if (watcher->rows().size() != rowCount)
        state.SkipWithError("rows were lost");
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
        watch::RowDiff change = projectionDiff(before, after);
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
