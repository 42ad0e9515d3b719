// The resource table's main-thread share at 50,000 pod rows, offscreen: taking a 500-event batch
// over (the watcher's rows as the projection's source) and applying its change to the Qt model
// under a shown table with a selected row, and painting one frame of a table scrolled by a page.
#include "Dorvane/tables/ProjectionDiff.h"
#include "Dorvane/tables/StandardTextRules.h"
#include "Dorvane/tables/ui/ResourceTableItemModel.h"
#include "bench/TablePodRows.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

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

} // namespace
