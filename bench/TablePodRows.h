// 50,000 real-shaped pod rows as the resource table's watcher holds them, and a 500-event batch
// against them, shared by the table benchmarks.
#pragma once

#include "Dorvane/tables/ResourceProjection.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace dorvane::tables::bench {

inline constexpr int rowCount = 50'000;

inline std::vector<client::TableColumnDefinition> podColumns()
{
    return {{"Name", "string", "name", {}, 0},       {"Ready", "string", {}, {}, 0},
            {"Status", "string", {}, {}, 0},         {"Restarts", "string", {}, {}, 0},
            {"Age", "string", {}, {}, 0},            {"IP", "string", {}, {}, 1},
            {"Node", "string", {}, {}, 1},           {"Nominated Node", "string", {}, {}, 1},
            {"Readiness Gates", "string", {}, {}, 1}};
}

inline Row podRow(int i, int generation = 0)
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

inline std::vector<Row> rows()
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

inline ProjectionSource source(std::vector<Row> list, std::int64_t revision)
{
    ProjectionSource source;
    source.watcher = &rowCount;
    source.display = source.order = source.store = revision;
    source.rows = watch::RowSnapshot::of(std::move(list));
    source.columns = podColumns();
    return source;
}

// 500 events: 400 rows change, 50 go, 50 come.
inline std::vector<Row> batch(std::vector<Row> list, int generation)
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

} // namespace dorvane::tables::bench
