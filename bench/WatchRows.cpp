// The resource watcher's row store: watch events applied to 50,000 rows, the main-thread time of a
// 0.15 s publication, and the longest single main-thread slice of a 10,000-row
// relist followed by 5,000 events.
#include "Dorvane/watch/ResourceWatcher.h"

#include "Platform/async/MainExecutor.h"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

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

ResourceWatcher::Snapshot snapshotOf(int rows)
{
    ResourceWatcher::Snapshot snapshot;
    for (int i = 0; i < rows; ++i) {
        auto item = ResourceWatcher::RowItem::from(podRow(i));
        snapshot.emplace(item->id, std::make_shared<const ResourceWatcher::RowItem>(std::move(*item)));
    }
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
    boost::asio::io_context io;
    dorvane::async::ScopedMainExecutor main{io.get_executor()};
    std::shared_ptr<ResourceWatcher> watcher = ResourceWatcher::create();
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
    f.watcher->applySnapshot(snapshotOf(50000), columns(), "1");
    std::vector<TableWatchEvent> events;
    for (int i = 0; i < 500; ++i)
        events.push_back(modified((i * 97) % 50000, i + 1));
    Clock::duration publishing{};
    std::int64_t publications = 0;
    for (auto _ : state) {
        for (const auto& event : events)
            f.watcher->apply(event);
        const auto start = Clock::now();
        f.watcher->publish();
        publishing += Clock::now() - start;
        ++publications;
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(events.size()));
    state.counters["publish_ms"] =
        std::chrono::duration<double, std::milli>(publishing).count() / double(std::max<std::int64_t>(publications, 1));
}
BENCHMARK(BM_ApplyEventsTo50000Rows)->Unit(benchmark::kMillisecond);

// Each piece of main-thread work the loop does between two waits: building one 500-row page,
// applying the snapshot, applying one event, publishing.
void BM_LongestSliceOfRelistAndBurst(benchmark::State& state)
{
    for (auto _ : state) {
        Fixture f;
        f.watcher->applySnapshot(snapshotOf(10000), columns(), "1");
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
                for (const auto& row : page) {
                    auto item = ResourceWatcher::RowItem::from(row);
                    relisted.emplace(item->id, std::make_shared<const ResourceWatcher::RowItem>(std::move(*item)));
                }
            });
        slice([&] { f.watcher->applySnapshot(std::move(relisted), columns(), "2"); });
        for (int i = 0; i < 5000; ++i) {
            auto event = modified(i % 10000, i + 2);
            slice([&] { f.watcher->apply(event); });
            if (i % 500 == 499)
                slice([&] { f.watcher->publish(); });
        }
        state.counters["longest_slice_ms"] = std::chrono::duration<double, std::milli>(longest).count();
    }
}
BENCHMARK(BM_LongestSliceOfRelistAndBurst)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
