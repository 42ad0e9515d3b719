// The rows a resource table shows: the watcher's rows filtered by the typed text, sorted by the
// table's comparators with each row's keys computed once (rows that tie keep the watcher's order),
// and looked up afresh when only values changed. Unchanged inputs return the cached rows without work.
//
// Not observable and not shared: one projection belongs to one table. It reads its input from a
// `ProjectionSource`, a value taken from the watcher on the main thread, so that the work itself can
// run on another thread (one at a time).
#pragma once

#include "Dorvane/stores/MetricsStore.h"
#include "Dorvane/tables/CellComparator.h"
#include "Dorvane/tables/TextRules.h"
#include "Dorvane/watch/ResourceWatcher.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::tables {

using Row = watch::ResourceWatcher::Row;

struct ProjectionSource {
    const void* watcher = nullptr; // identity only; never dereferenced
    // Counted by the caller at each new watcher: a watcher made after another one is gone may sit at
    // its address and count the same revisions, yet holds other rows.
    std::uint64_t watcherSerial = 0;
    std::int64_t run = 0;
    std::int64_t display = 0;
    std::int64_t order = 0;
    std::int64_t columnRevision = 0;
    std::int64_t store = 0;
    // The watcher's published rows, shared: taking them over copies no row pointer.
    std::shared_ptr<const watch::RowSnapshot> rows = watch::RowSnapshot::none();
    std::vector<client::TableColumnDefinition> columns;
    std::optional<std::string> namespaceName;

    static ProjectionSource of(const watch::ResourceWatcher& watcher, std::uint64_t watcherSerial);
};

class ResourceProjection {
public:
    using Duration = std::chrono::steady_clock::duration;

    struct Intent {
        std::string filter;
        bool allNamespaces = false;
        std::vector<CellComparator> sort;
        std::optional<std::string> metricsResource; // "pods", "nodes" or none
        bool operator==(const Intent&) const = default;
    };

    struct Key {
        const void* watcher = nullptr;
        std::uint64_t watcherSerial = 0;
        std::int64_t run = 0;
        std::int64_t display = 0;
        std::int64_t order = 0;
        std::int64_t columns = 0;
        Intent intent;
        bool operator==(const Key&) const = default;
    };

    explicit ResourceProjection(TextRules rules);

    // The projected rows. `samples` are the pod samples when the intent's metrics resource is
    // "pods", the node samples otherwise; they count only when a comparator sorts by a metric.
    // `now` is the wall-clock time that estimates creation times from age texts.
    const std::vector<Row>& rebuild(const ProjectionSource& source, const Intent& intent,
                                    const MetricsStore::Samples& samples,
                                    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

    // True when the last rebuild call returned the cached rows without any work.
    bool lastCallReused() const { return lastCallReused_; }
    const std::vector<Row>& result() const { return *result_; }
    // The same rows, shareable: each rebuild that does work makes a new list, never changing one
    // it handed out.
    const std::shared_ptr<const std::vector<Row>>& sharedResult() const { return result_; }
    std::int64_t rebuilds() const { return rebuilds_; }
    std::int64_t materializations() const { return materializations_; }
    Duration elapsed() const { return elapsed_; }
    Duration maximumElapsed() const { return maximumElapsed_; }

    // Whether a row passes the filter of `intent`.
    bool passes(const watch::ResourceWatcher::RowItem& row, const Intent& intent) const;

private:
    // Sorts `rows` and their source `positions` alike.
    void sortRows(std::vector<Row>& rows, std::vector<std::uint32_t>& positions, const ProjectionSource& source,
                  const Intent& intent, const MetricsStore::Samples& samples, double now) const;
    // The rows of the last order looked up afresh in `source`; false when `source` no longer holds
    // them at the places they had.
    bool materialize(const ProjectionSource& source);

    TextRules rules_;
    std::optional<Key> key_;
    std::int64_t storeRevision_ = -1;
    MetricsStore::Samples metricSnapshot_;
    // Where each row of the result sits in the source: while neither the rows nor their order
    // change, a refresh reads them there instead of keeping their ids.
    std::vector<std::uint32_t> positions_;
    std::size_t sourceSize_ = 0;
    std::shared_ptr<const std::vector<Row>> result_ = std::make_shared<const std::vector<Row>>();
    bool lastCallReused_ = false;
    std::int64_t rebuilds_ = 0;
    std::int64_t materializations_ = 0;
    Duration elapsed_{};
    Duration maximumElapsed_{};
};

} // namespace dorvane::tables
