// Decoding a server-side Table list of pods as the list-and-watch code receives it: parse, columns,
// cells and each row's object metadata.
#include "Dorvane/client/JSONDecoding.h"
#include "Dorvane/client/KubeTable.h"
#include "Dorvane/watch/RowPage.h"
#include "RealPodRows.h"

#include <benchmark/benchmark.h>
#include <boost/json.hpp>

#include <chrono>
#include <string>

namespace {

// A pod Table of `rows` rows in the shape the API server writes (columns, cells, metadata objects).
std::string podTable(int rows, int first = 0)
{
    boost::json::array columns;
    for (const char* name : {"Name", "Ready", "Status", "Restarts", "Age", "IP", "Node", "Nominated Node",
                             "Readiness Gates"})
        columns.push_back({{"name", name},
                           {"type", "string"},
                           {"format", name == std::string("Name") ? "name" : ""},
                           {"description", "A column of the pod table as the server describes it."},
                           {"priority", name == std::string("IP") ? 1 : 0}});
    boost::json::array items;
    items.reserve(rows);
    for (int i = first; i < first + rows; ++i) {
        const std::string name = "svc-" + std::to_string(i / 10) + "-7d4b9c8f5-" + std::to_string(i);
        boost::json::object metadata{
            {"name", name},
            {"generateName", "svc-" + std::to_string(i / 10) + "-7d4b9c8f5-"},
            {"namespace", "team-" + std::to_string(i % 20)},
            {"uid", "6b1f0c3e-8d2a-4c55-9e7b-" + std::to_string(100000000000 + i)},
            {"resourceVersion", std::to_string(1000 + i)},
            {"creationTimestamp", "2026-12-14T09:15:27Z"},
            {"labels", {{"app", "svc-" + std::to_string(i / 10)}, {"pod-template-hash", "7d4b9c8f5"}}},
            {"ownerReferences",
             boost::json::array{{{"apiVersion", "apps/v1"},
                                 {"kind", "ReplicaSet"},
                                 {"name", "svc-" + std::to_string(i / 10) + "-7d4b9c8f5"},
                                 {"uid", "0f1e2d3c-4b5a-6978-8695-a4b3c2d1e0f" + std::to_string(i % 10)},
                                 {"controller", true},
                                 {"blockOwnerDeletion", true}}}}};
        items.push_back({{"cells", boost::json::array{name, "1/1", "Running", i % 53 == 7 ? "3 (2m ago)" : "0", "25h",
                                                      "10.244." + std::to_string(i % 250) + "." + std::to_string(i % 200),
                                                      "node-" + std::to_string(i % 200), "<none>", "<none>"}},
                         {"object",
                          {{"kind", "PartialObjectMetadata"}, {"apiVersion", "meta.k8s.io/v1"}, {"metadata", metadata}}}});
    }
    boost::json::object table{{"kind", "Table"},
                              {"apiVersion", "meta.k8s.io/v1"},
                              {"metadata", {{"resourceVersion", "987654"}}},
                              {"columnDefinitions", columns},
                              {"rows", items}};
    return boost::json::serialize(table);
}

void decodePodTable(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const std::string document = podTable(rows);
    for (auto _ : state) {
        auto table = dorvane::client::KubeTable::fromJSON(dorvane::client::json::parseDocument(document));
        benchmark::DoNotOptimize(table);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * std::int64_t(document.size()));
    state.counters["rows/s"] =
        benchmark::Counter(double(state.iterations()) * rows, benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(document.size());
}

// A page decoded in one pass over its text, as the watcher decodes it.
dorvane::watch::RowPage streamedPage(const std::string& page) { return dorvane::watch::RowPage::fromBody(page); }

// A page decoded as its body arrives, in pieces of one read buffer, as a list request reads it.
dorvane::watch::RowPage piecewisePage(const std::string& page)
{
    constexpr std::size_t readBytes = 64 * 1024;
    dorvane::watch::RowPage::BodyReader reader;
    for (std::size_t at = 0; at < page.size(); at += readBytes)
        reader.write(page.substr(at, readBytes));
    return reader.finish();
}

// A page parsed into a document tree and decoded from it, for comparison.
dorvane::watch::RowPage treePage(const std::string& page)
{
    return dorvane::watch::RowPage::fromJSON(dorvane::client::json::parseDocument(page));
}

// A first table as the watcher builds it: pages of 500 rows decoded into rows, then ordered once, and
// the time of each step per row (decoding, ordering, letting the rows go) and the heap the rows hold.
template <dorvane::watch::RowPage (*decode)(const std::string&)>
void rowsOfPodPages(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    std::vector<std::string> pages;
    for (int first = 0; first < rows; first += 500)
        pages.push_back(podTable(500, first));
    double decodeS = 0, orderS = 0, freeS = 0, heldBytes = 0;
    for (auto _ : state) {
        const std::size_t heapBefore = dorvane::bench::heapInUse();
        auto t0 = std::chrono::steady_clock::now();
        std::vector<dorvane::watch::Row> all;
        all.reserve(rows);
        for (const auto& page : pages) {
            auto decoded = decode(page);
            for (auto& row : decoded.rows)
                all.push_back(std::move(row));
        }
        auto t1 = std::chrono::steady_clock::now();
        heldBytes += double(dorvane::bench::heapInUse() - heapBefore);
        auto snapshot = dorvane::watch::RowSnapshot::of(std::move(all));
        benchmark::DoNotOptimize(snapshot);
        auto t2 = std::chrono::steady_clock::now();
        snapshot.reset();
        auto t3 = std::chrono::steady_clock::now();
        decodeS += std::chrono::duration<double>(t1 - t0).count();
        orderS += std::chrono::duration<double>(t2 - t1).count();
        freeS += std::chrono::duration<double>(t3 - t2).count();
    }
    state.counters["decode_us"] = decodeS / state.iterations() / rows * 1e6;
    state.counters["order_us"] = orderS / state.iterations() / rows * 1e6;
    state.counters["free_us"] = freeS / state.iterations() / rows * 1e6;
    state.counters["heap_B/row"] = heldBytes / state.iterations() / rows; // what the decoded rows hold
    state.counters["us/row"] = benchmark::Counter(double(state.iterations()) * rows,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert) ;
}

} // namespace

BENCHMARK(rowsOfPodPages<streamedPage>)->Arg(10000)->Arg(50000)->Arg(150000)->Unit(benchmark::kMillisecond);
BENCHMARK(rowsOfPodPages<piecewisePage>)->Arg(10000)->Arg(50000)->Arg(150000)->Unit(benchmark::kMillisecond);
BENCHMARK(rowsOfPodPages<treePage>)->Arg(10000)->Arg(50000)->Arg(150000)->Unit(benchmark::kMillisecond);
BENCHMARK(decodePodTable)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
