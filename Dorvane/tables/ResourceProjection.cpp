#include "Dorvane/tables/ResourceProjection.h"

#include "Dorvane/tables/LocalizedTextOrder.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace dorvane::tables {
namespace {

using RowItem = watch::ResourceWatcher::RowItem;
using Semantic = CellComparator::Semantic;
// A sort key: a collation key for texts, a number otherwise.
using Value = std::variant<std::string, double>;

constexpr double lowest = std::numeric_limits<double>::lowest();

double secondsSinceEpoch(kube::Timestamp time)
{
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

bool sortsByMetric(const ResourceProjection::Intent& intent)
{
    return std::any_of(intent.sort.begin(), intent.sort.end(), [](const CellComparator& comparator) {
        return comparator.semantic == Semantic::metricCPU || comparator.semantic == Semantic::metricMemory;
    });
}

} // namespace

ProjectionSource ProjectionSource::of(const watch::ResourceWatcher& watcher, std::uint64_t watcherSerial)
{
    ProjectionSource source;
    source.watcher = &watcher;
    source.watcherSerial = watcherSerial;
    source.run = watcher.runGeneration();
    source.display = watcher.displayRevision();
    source.order = watcher.orderRevision();
    source.columnRevision = watcher.columnRevision();
    source.store = watcher.storeRevision();
    source.rows = watcher.snapshot();
    source.columns = watcher.columns();
    source.namespaceName = watcher.namespaceName();
    return source;
}

ResourceProjection::ResourceProjection(TextRules rules) : rules_(std::move(rules)) {}

bool ResourceProjection::passes(const RowItem& row, const Intent& intent) const
{
    if (intent.filter.empty())
        return true;
    if (rules_.matches(row.name, intent.filter))
        return true;
    return intent.allNamespaces && rules_.matches(row.namespaceName.value_or(""), intent.filter);
}

const std::vector<Row>& ResourceProjection::rebuild(const ProjectionSource& source, const Intent& intent,
                                                    const MetricsStore::Samples& samples,
                                                    std::chrono::system_clock::time_point now)
{
    static const MetricsStore::Samples none;
    const MetricsStore::Samples& effective = sortsByMetric(intent) ? samples : none;
    Key key{source.watcher, source.watcherSerial, source.run, source.display, source.order, source.columnRevision, intent};
    lastCallReused_ = false;
    auto started = std::chrono::steady_clock::now();
    if (key_ == key && metricSnapshot_ == effective) {
        if (storeRevision_ == source.store) {
            lastCallReused_ = true;
            return result_;
        }
        materialize(source);
    } else {
        std::vector<Row> passing;
        passing.reserve(source.rows->size());
        for (const Row& row : *source.rows) {
            if (passes(*row, intent))
                passing.push_back(row);
        }
        if (!intent.sort.empty())
            sortRows(passing, source, intent, effective,
                     std::chrono::duration<double>(now.time_since_epoch()).count());
        orderedIDs_.clear();
        orderedIDs_.reserve(passing.size());
        for (const Row& row : passing)
            orderedIDs_.push_back(row->id);
        key_ = std::move(key);
        metricSnapshot_ = effective;
        ++rebuilds_;
        // Freshly sorted rows are the result as they are: no lookup by id is needed.
        result_ = std::move(passing);
        storeRevision_ = source.store;
        ++materializations_;
    }
    Duration spent = std::chrono::steady_clock::now() - started;
    elapsed_ += spent;
    maximumElapsed_ = std::max(maximumElapsed_, spent);
    return result_;
}

void ResourceProjection::materialize(const ProjectionSource& source)
{
    std::unordered_map<std::string_view, const Row*> byID;
    byID.reserve(source.rows->size());
    for (const Row& row : *source.rows)
        byID.emplace(row->id, &row);
    result_.clear();
    result_.reserve(orderedIDs_.size());
    for (const std::string& id : orderedIDs_) {
        auto found = byID.find(id);
        if (found != byID.end())
            result_.push_back(*found->second);
    }
    storeRevision_ = source.store;
    ++materializations_;
}

void ResourceProjection::sortRows(std::vector<Row>& rows, const ProjectionSource& source, const Intent& intent,
                                  const MetricsStore::Samples& samples, double now) const
{
    const bool podMetrics = intent.metricsResource == "pods";
    auto keyOf = [&](const RowItem& row, const CellComparator& comparator) -> Value {
        const client::JSONValue* cell = comparator.index < row.cells.size() ? &row.cells[comparator.index] : nullptr;
        switch (comparator.semantic) {
        case Semantic::text:
            return localizedSortKey(cell ? cell->displayText() : std::string());
        case Semantic::numeric: {
            bool restarts = comparator.index < source.columns.size() && source.columns[comparator.index].name == "Restarts";
            return cell ? numericSortValue(*cell, restarts).value_or(lowest) : lowest;
        }
        case Semantic::duration: {
            bool age = comparator.index < source.columns.size() && source.columns[comparator.index].name == "Age";
            if (age && row.created)
                return -secondsSinceEpoch(*row.created);
            double seconds = -1;
            if (cell)
                seconds = rules_.ageSeconds(cell->displayText()).value_or(-1);
            return age ? seconds - now : seconds;
        }
        case Semantic::rowName:
            return localizedSortKey(row.name);
        case Semantic::rowNamespace:
            return localizedSortKey(row.namespaceName.value_or(""));
        case Semantic::metricCPU:
        case Semantic::metricMemory: {
            std::string lookup =
                podMetrics ? row.namespaceName.value_or(source.namespaceName.value_or("")) + "/" + row.name : row.name;
            auto found = samples.find(lookup);
            if (found == samples.end())
                return -1.0;
            return comparator.semantic == Semantic::metricCPU ? found->second.cpuCores() : found->second.memoryBytes;
        }
        }
        return lowest;
    };

    const std::size_t width = intent.sort.size();
    std::vector<Value> keys;
    keys.reserve(rows.size() * width);
    for (const Row& row : rows)
        for (const CellComparator& comparator : intent.sort)
            keys.push_back(keyOf(*row, comparator));
    // The rows arrive in the watcher's order (namespace, name, id), which breaks every tie; sorting
    // positions keeps each swap cheap.
    std::vector<std::uint32_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::uint32_t(0));
    const std::vector<CellComparator>& sort = intent.sort;
    std::sort(order.begin(), order.end(), [&sort, &keys, width](std::uint32_t left, std::uint32_t right) {
        for (std::size_t i = 0; i < width; ++i) {
            const Value& a = keys[left * width + i];
            const Value& b = keys[right * width + i];
            if (a.index() != b.index())
                continue; // a number against a text ties here
            int result = 0;
            if (const double* number = std::get_if<double>(&a)) {
                double other = std::get<double>(b);
                result = *number < other ? -1 : *number > other ? 1 : 0;
            } else {
                int compared = std::get<std::string>(a).compare(std::get<std::string>(b));
                result = compared < 0 ? -1 : compared > 0 ? 1 : 0;
            }
            if (result != 0)
                return sort[i].order == CellComparator::Order::reverse ? result > 0 : result < 0;
        }
        return left < right;
    });
    std::vector<Row> sorted;
    sorted.reserve(rows.size());
    for (const std::uint32_t position : order)
        sorted.push_back(std::move(rows[position]));
    rows = std::move(sorted);
}

} // namespace dorvane::tables
