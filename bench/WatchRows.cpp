// The resource watcher's row store: watch events applied to 50,000 rows, the main-thread time of a
// 0.15 s publication, the main-thread time of one busy window of 500 events that delete, add and
// modify rows all over the order (with the publication built off the main thread, and for
// comparison on it), the longest single main-thread slice of a 10,000-row relist followed by 5,000
// events, and the heap held per row.
#include "Dorvane/watch/ResourceWatcher.h"

#include "Platform/async/MainExecutor.h"
#include "bench/PublicationWait.h"
#include "bench/RealPodRows.h"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include <random>

using namespace dorvane::watch;
using Clock = std::chrono::steady_clock;

namespace {

TableRow podRow(int i, int generation = 0)
{
    const std::string name = "web-" + std::to_string(i);
    boost::json::object meta{{"name", name},
                             {"namespace", "team-" + std::to_string(i % 20)},
                             {"uid", "7c5f0a3e-" + std::to_string(100000 + i)},
                             {"resourceVersion", std::to_string(1000 + i + generation)},
                             {"creationTimestamp", "2026-12-01T10:00:00Z"},
                             {"labels", {{"app", "web"}, {"pod-template-hash", "5d8f9c7b6"}}},
                             {"ownerReferences", boost::json::array{{{"apiVersion", "apps/v1"},
                                                                     {"kind", "ReplicaSet"},
                                                                     {"name", "web-5d8f9c7b6"},
                                                                     {"uid", "rs-uid"},
                                                                     {"controller", true}}}}};
    TableRow row;
    row.cells = {dorvane::client::JSONValue(name), "1/1", generation % 2 ? "Running" : "Pending",
                 std::to_string(generation) + "", "3d", "10.1.2." + std::to_string(i % 250), "node-" +
                 std::to_string(i % 50), "<none>", "<none>"};
    row.object = PartialObjectMetadata{"meta.k8s.io/v1", "PartialObjectMetadata", ObjectMeta::fromJSON(meta)};
    return row;
}

void keep(ResourceWatcher::Snapshot& snapshot, ResourceWatcher::RowItem item)
{
    snapshot.put(std::make_shared<const ResourceWatcher::RowItem>(std::move(item)));
}

ResourceWatcher::Snapshot snapshotOf(int rows)
{
    ResourceWatcher::Snapshot snapshot;
    for (int i = 0; i < rows; ++i)
        keep(snapshot, *ResourceWatcher::RowItem::from(podRow(i)));
    return snapshot;
}

TableWatchEvent modified(int i, int generation)
{
    TableWatchEvent event;
    event.kind = TableWatchEvent::Kind::modified;
    event.table = KubeTable{};
    event.table->rows = std::vector<TableRow>{podRow(i, generation)};
    return event;
}

struct Fixture {
    explicit Fixture(bool offMain = true)
        : watcher(ResourceWatcher::create(dorvane::bench::environmentBuilding<ResourceWatcher::Environment>(offMain)))
    {
    }
    // Publishes and waits for the publication to land.
    void publish()
    {
        watcher->publish();
        dorvane::bench::awaitPublication(io, *watcher);
    }
    void applySnapshot(ResourceWatcher::Snapshot snapshot, std::vector<TableColumnDefinition> columns)
    {
        watcher->applySnapshot(std::move(snapshot), std::move(columns), "1");
        dorvane::bench::awaitPublication(io, *watcher);
    }
    // The main-thread time the watcher's publications took so far.
    Clock::duration publicationTime() const
    {
        return std::chrono::duration_cast<Clock::duration>(watcher->diagnostics().publicationTime);
    }

    boost::asio::io_context io;
    dorvane::async::ScopedMainExecutor main{io.get_executor()};
    std::shared_ptr<ResourceWatcher> watcher;
};

std::vector<TableColumnDefinition> columns()
{
    return {{"Name", "string", "name", "", 0}, {"Ready", "string", "", "", 0}, {"Status", "string", "", "", 0},
            {"Restarts", "string", "", "", 0}, {"Age", "string", "", "", 0}, {"IP", "string", "", "", 0},
            {"Node", "string", "", "", 0}, {"Nominated Node", "string", "", "", 1},
            {"Readiness Gates", "string", "", "", 1}};
}

// Events applied to a watcher holding 50,000 rows; every 500 events (a busy 0.15 s window) are
// published, as the coalescing timer would.
void BM_ApplyEventsTo50000Rows(benchmark::State& state)
{
    Fixture f;
    f.applySnapshot(snapshotOf(50000), columns());
    if (f.watcher->rows().size() != 50000)
        state.SkipWithError("rows were lost");
    std::vector<TableWatchEvent> events;
    for (int i = 0; i < 500; ++i)
        events.push_back(modified((i * 97) % 50000, i + 1));
    Clock::duration publishing{};
    std::int64_t publications = 0;
    for (auto _ : state) {
        for (const auto& event : events)
            f.watcher->apply(event);
        const auto before = f.publicationTime();
        f.publish();
        publishing += f.publicationTime() - before;
        ++publications;
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(events.size()));
    state.counters["publish_ms"] =
        std::chrono::duration<double, std::milli>(publishing).count() / double(std::max<std::int64_t>(publications, 1));
}
BENCHMARK(BM_ApplyEventsTo50000Rows)->Unit(benchmark::kMillisecond);

// One busy window at 50,000 rows: 500 events, a third of them deleting a row, a third adding one
// under a new name (so it lands at a random place in the order) and a third modifying one. The rows
// are built beforehand, as the watch stream's reader builds them; the main thread applies the
// events, starts the publication and swaps its snapshot and diff in. Arg 1 builds them off the main
// thread (as the watcher does at this size), 0 on it.
void BM_MixedBatchOn50000Rows(benchmark::State& state)
{
    Fixture f(state.range(0) != 0);
    f.applySnapshot(snapshotOf(50000), columns());
    std::mt19937 random(13);
    std::vector<int> present(50000);
    for (int i = 0; i < 50000; ++i)
        present[std::size_t(i)] = i;
    int nextRow = 50000;
    int generation = 1;
    std::size_t freed = 0;
    const auto rowEvent = [](TableWatchEvent::Kind kind, TableRow row) {
        TableWatchEvent event;
        event.kind = kind;
        event.table = KubeTable{};
        event.table->rows = std::vector<TableRow>{std::move(row)};
        return ResourceWatcher::RowEvent::from(std::move(event));
    };
    Clock::duration mainThread{}, publishing{};
    std::int64_t batches = 0;
    std::size_t removed = 0, inserted = 0, changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ResourceWatcher::RowEvent> batch;
        batch.reserve(500);
        while (batch.size() < 500) {
            const auto slot = std::uniform_int_distribution<std::size_t>(0, present.size() - 1)(random);
            switch (batch.size() % 3) {
            case 0:
                batch.push_back(rowEvent(TableWatchEvent::Kind::deleted, podRow(present[slot])));
                freed = slot;
                break;
            case 1:
                present[freed] = nextRow++;
                batch.push_back(rowEvent(TableWatchEvent::Kind::added, podRow(present[freed], generation)));
                break;
            default:
                batch.push_back(rowEvent(TableWatchEvent::Kind::modified, podRow(present[slot], ++generation)));
            }
        }
        state.ResumeTiming();
        const auto start = Clock::now();
        for (const auto& event : batch)
            f.watcher->apply(event);
        const auto applying = Clock::now() - start;
        const auto before = f.publicationTime();
        f.publish();
        const auto published = f.publicationTime() - before;
        mainThread += applying + published;
        publishing += published;
        ++batches;
        for (const auto& range : f.watcher->diff().removed)
            removed += range.count;
        for (const auto& range : f.watcher->diff().inserted)
            inserted += range.count;
        for (const auto& range : f.watcher->diff().changed)
            changed += range.count;
        state.PauseTiming();
        batch.clear(); // freed outside the measured window
        state.ResumeTiming();
    }
    if (f.watcher->rows().size() < 49000)
        state.SkipWithError("rows were lost");
    const auto perBatch = [&](std::size_t n) { return double(n) / double(std::max<std::int64_t>(batches, 1)); };
    state.counters["main_ms_per_batch"] =
        std::chrono::duration<double, std::milli>(mainThread).count() / double(std::max<std::int64_t>(batches, 1));
    state.counters["publish_ms_per_batch"] =
        std::chrono::duration<double, std::milli>(publishing).count() / double(std::max<std::int64_t>(batches, 1));
    state.counters["removed_per_batch"] = perBatch(removed);
    state.counters["inserted_per_batch"] = perBatch(inserted);
    state.counters["changed_per_batch"] = perBatch(changed);
}
BENCHMARK(BM_MixedBatchOn50000Rows)->ArgName("off_main")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Each piece of main-thread work the loop does between two waits: building one 500-row page,
// applying the snapshot, applying one event, publishing.
void BM_LongestSliceOfRelistAndBurst(benchmark::State& state)
{
    for (auto _ : state) {
        Fixture f;
        f.applySnapshot(snapshotOf(10000), columns());
        Clock::duration longest{};
        auto slice = [&](auto&& work) {
            const auto start = Clock::now();
            work();
            longest = std::max(longest, Clock::now() - start);
        };
        std::vector<std::vector<TableRow>> pages(20);
        for (int i = 0; i < 10000; ++i)
            pages[i / 500].push_back(podRow(i, 1));
        ResourceWatcher::Snapshot relisted;
        for (const auto& page : pages)
            slice([&] {
                for (const auto& row : page)
                    keep(relisted, *ResourceWatcher::RowItem::from(row));
            });
        const auto sliceOfPublications = [&](auto&& start) {
            const auto before = f.publicationTime();
            const auto begun = Clock::now();
            start();
            const auto started = Clock::now() - begun;
            dorvane::bench::awaitPublication(f.io, *f.watcher);
            // Starting it, and swapping its result in, are two slices; what they took together bounds both.
            longest = std::max(longest, std::max(started, f.publicationTime() - before));
        };
        sliceOfPublications([&] { f.watcher->applySnapshot(std::move(relisted), columns(), "2"); });
        if (f.watcher->rows().size() != 10000)
            state.SkipWithError("rows were lost");
        for (int i = 0; i < 5000; ++i) {
            auto event = modified(i % 10000, i + 2);
            slice([&] { f.watcher->apply(event); });
            if (i % 500 == 499)
                sliceOfPublications([&] { f.watcher->publish(); });
        }
        state.counters["longest_slice_ms"] = std::chrono::duration<double, std::milli>(longest).count();
    }
}
BENCHMARK(BM_LongestSliceOfRelistAndBurst)->Iterations(3)->Unit(benchmark::kMillisecond);

// The heap a watcher holds per published row, counted by the allocator: the stored row with its
// cells and metadata, its entries in the store, the order and the published list. Each row is
// decoded from its own copy of a real row, freed before the next, so only what the watcher keeps
// is counted.
void BM_HeapHeldPerRow(benchmark::State& state)
{
    const auto real = boost::json::parse(dorvane::bench::realPodRow).as_object();
    const int count = int(state.range(0));
    double perRow = 0;
    for (auto _ : state) {
        Fixture f;
        const std::size_t before = dorvane::bench::heapInUse();
        ResourceWatcher::Snapshot snapshot;
        for (int i = 0; i < count; ++i) {
            snapshot.put(dorvane::bench::realPodRowItem(real, i));
        }
        f.applySnapshot(std::move(snapshot), columns());
        if (f.watcher->rows().size() != std::size_t(count))
            state.SkipWithError("rows were lost");
        perRow = double(dorvane::bench::heapInUse() - before) / count;
    }
    state.counters["bytes_per_row"] = perRow;
}
BENCHMARK(BM_HeapHeldPerRow)->Arg(10000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
