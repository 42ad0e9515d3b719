#include "Dorvane/tables/ResourceProjection.h"

#include "Dorvane/components/LocalizedTextOrder.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string_view>
#include <variant>

namespace dorvane::tables {
namespace {

using RowItem = watch::ResourceWatcher::RowItem;
using Semantic = CellComparator::Semantic;
// A sort key: a collation key for texts, a number otherwise.
using Value = std::variant<std::string, double>;

constexpr double lowestSortKey = std::numeric_limits<double>::lowest();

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
    const bool sameOrder = key_ == key && metricSnapshot_ == effective;
    if (sameOrder && storeRevision_ == source.store) {
        lastCallReused_ = true;
        return *result_;
    }
    if (!sameOrder || !materialize(source)) {
        std::vector<Row> passing;
        std::vector<std::uint32_t> positions;
        passing.reserve(source.rows->size());
        positions.reserve(source.rows->size());
        std::uint32_t position = 0;
        for (const Row& row : *source.rows) {
            if (passes(*row, intent)) {
                passing.push_back(row);
                positions.push_back(position);
            }
            ++position;
        }
        if (!intent.sort.empty())
            sortRows(passing, positions, source, intent, effective,
                     std::chrono::duration<double>(now.time_since_epoch()).count());
        positions_ = std::move(positions);
        sourceSize_ = source.rows->size();
        key_ = std::move(key);
        metricSnapshot_ = effective;
        ++rebuilds_;
        // Freshly sorted rows are the result as they are: no lookup is needed.
        result_ = std::make_shared<const std::vector<Row>>(std::move(passing));
        storeRevision_ = source.store;
        ++materializations_;
    }
    Duration spent = std::chrono::steady_clock::now() - started;
    elapsed_ += spent;
    maximumElapsed_ = std::max(maximumElapsed_, spent);
    return *result_;
}

bool ResourceProjection::materialize(const ProjectionSource& source)
{
    const watch::RowSnapshot& rows = *source.rows;
    if (rows.size() != sourceSize_)
        return false;
    std::vector<Row> refreshed;
    refreshed.reserve(positions_.size());
    for (std::size_t k = 0; k < positions_.size(); ++k) {
        const Row& now = rows[positions_[k]];
        if (now->id != (*result_)[k]->id)
            return false;
        refreshed.push_back(now);
    }
    result_ = std::make_shared<const std::vector<Row>>(std::move(refreshed));
    storeRevision_ = source.store;
    ++materializations_;
    return true;
}

void ResourceProjection::sortRows(std::vector<Row>& rows, std::vector<std::uint32_t>& positions,
                                  const ProjectionSource& source, const Intent& intent,
                                  const MetricsStore::Samples& samples, double now) const
{
    const bool podMetrics = intent.metricsResource == "pods";
    auto keyOf = [&](const RowItem& row, const CellComparator& comparator) -> Value {
        const client::JSONValue* cell = comparator.index < row.cells.size() ? &row.cells[comparator.index] : nullptr;
        switch (comparator.semantic) {
        case Semantic::text:
            return components::localizedSortKey(cell ? cell->displayText() : std::string());
        case Semantic::numeric: {
            bool restarts = comparator.index < source.columns.size() && source.columns[comparator.index].name == "Restarts";
            return cell ? numericSortValue(*cell, restarts).value_or(lowestSortKey) : lowestSortKey;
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
            return components::localizedSortKey(row.name);
        case Semantic::rowNamespace:
            return components::localizedSortKey(row.namespaceName.value_or(""));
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
        return lowestSortKey;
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
    std::vector<std::uint32_t> sortedPositions;
    sorted.reserve(rows.size());
    sortedPositions.reserve(rows.size());
    for (const std::uint32_t at : order) {
        sorted.push_back(std::move(rows[at]));
        sortedPositions.push_back(positions[at]);
    }
    rows = std::move(sorted);
    positions = std::move(sortedPositions);
}

} // namespace dorvane::tables
