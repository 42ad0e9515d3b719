// The resource table's main-thread share at 50,000 pod rows, offscreen: taking a 500-event batch
// over (the watcher's rows as the projection's source) and applying its change to the Qt model
// under a shown table with a selected row, and painting one frame of a table scrolled by a page;
// and the heap a shown table holds per row, from the watcher's rows through the projection to the
// model and its view.
#include "Dorvane/tables/ProjectionDiff.h"
#include "Dorvane/tables/StandardTextRules.h"
#include "Dorvane/tables/ui/ResourceTableItemModel.h"
#include "Platform/async/MainExecutor.h"
#include "bench/PublicationWait.h"
#include "bench/RealPodRows.h"
#include "bench/TablePodRows.h"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <chrono>
#include <thread>

using namespace dorvane;
using namespace dorvane::tables;
using namespace dorvane::tables::bench;

namespace {

QApplication& application()
{
    static int argc = 1;
    static char name[] = "TableView_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// The data columns of pods across namespaces (wide off): the server's without Name and wide ones.
std::vector<client::TableColumnDefinition> dataColumns()
{
    std::vector<client::TableColumnDefinition> columns{
        {"Namespace", "string", "namespace", "Object namespace", 0}};
    for (const client::TableColumnDefinition& column : podColumns())
        if (column.format != "name" && column.priority.value_or(0) < 1)
            columns.push_back(column);
    return columns;
}

struct ShownTable {
    QApplication& app = application(); // first: the model reads fonts as it is made
    ui::ResourceTableItemModel model{standardTextRules()};
    QTableView view;

    ShownTable()
    {
        model.setColumns(podColumns(), dataColumns(), std::nullopt, "pods", true);
        view.setModel(&model);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view.verticalHeader()->setDefaultSectionSize(24);
        view.verticalHeader()->hide();
        view.resize(1280, 800);
        view.show();
        QApplication::processEvents();
    }
};

void BM_BatchTakeOverAndModelUpdate(benchmark::State& state)
{
    ShownTable table;
    const std::vector<Row> base = rows();
    auto shown = std::make_shared<const std::vector<Row>>(base);
    table.model.publish(shown, projectionDiff({}, *shown));
    int generation = 0;
    for (auto _ : state) {
        state.PauseTiming();
        table.view.selectRow(25'000);
        const std::vector<Row> published = batch(base, ++generation);
        // The worker's part: the projection (watcher order here) and its change.
        auto next = std::make_shared<const std::vector<Row>>(published);
        const watch::RowDiff change = projectionDiff(*shown, *next);
        const auto snapshot = watch::RowSnapshot::of(published);
        state.ResumeTiming();
        // The main thread's part: the watcher's rows taken as a source, then the model change.
        ProjectionSource source;
        source.rows = snapshot;
        benchmark::DoNotOptimize(source.rows->size());
        table.model.publish(next, change);
        state.PauseTiming();
        // Back to the base rows for the next round, untimed.
        table.model.publish(shown, projectionDiff(*next, *shown));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BatchTakeOverAndModelUpdate)->Unit(benchmark::kMillisecond);

void BM_ScrollOnePageFrame(benchmark::State& state)
{
    ShownTable table;
    auto shown = std::make_shared<const std::vector<Row>>(rows());
    table.model.publish(shown, projectionDiff({}, *shown));
    QScrollBar* bar = table.view.verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        table.view.viewport()->repaint();
    }
}
BENCHMARK(BM_ScrollOnePageFrame)->Unit(benchmark::kMillisecond);

// Real-shaped pod rows listed by a watcher, projected across namespaces sorted by restarts, and
// shown by the model in a table view: the allocator's count of the heap each layer adds, per row.
void BM_HeapPerDisplayedRow(benchmark::State& state)
{
    const auto real = boost::json::parse(dorvane::bench::realPodRow).as_object();
    const int count = int(state.range(0));
    for (auto _ : state) {
        boost::asio::io_context io;
        async::ScopedMainExecutor main{io.get_executor()};
        ShownTable table;
        auto watcher = watch::ResourceWatcher::create();
        ResourceProjection projection(standardTextRules());
        const std::size_t before = dorvane::bench::heapInUse();
        watch::ResourceWatcher::Snapshot listed;
        for (int i = 0; i < count; ++i) {
            listed.put(dorvane::bench::realPodRowItem(real, i));
        }
        watcher->applySnapshot(std::move(listed), podColumns(), "1");
        dorvane::bench::awaitPublication(io, *watcher);
        // The listing's leftovers are freed on the release thread; give it time to, so they are not counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::size_t listedHeap = dorvane::bench::heapInUse();
        const ResourceProjection::Intent byRestarts{"", true, {{3, CellComparator::Semantic::numeric,
                                                                CellComparator::Order::reverse}}, "pods"};
        projection.rebuild(ProjectionSource::of(*watcher, 1), byRestarts, {});
        const std::size_t projectedHeap = dorvane::bench::heapInUse();
        table.model.publish(projection.sharedResult(), projectionDiff({}, projection.result()));
        QApplication::processEvents();
        const std::size_t shownHeap = dorvane::bench::heapInUse();
        if (table.model.rowCount() != count)
            state.SkipWithError("rows were lost");
        const auto perRow = [&](std::size_t from, std::size_t to) { return double(to - from) / count; };
        state.counters["watcher_bytes_per_row"] = perRow(before, listedHeap);
        state.counters["projection_bytes_per_row"] = perRow(listedHeap, projectedHeap);
        state.counters["model_and_view_bytes_per_row"] = perRow(projectedHeap, shownHeap);
        state.counters["bytes_per_row"] = perRow(before, shownHeap);
    }
}
BENCHMARK(BM_HeapPerDisplayedRow)->Arg(50'000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
