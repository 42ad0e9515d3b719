// The decisions of the resource table, apart from its widgets: which filter, sort, wide and metrics
// choices apply (its own per-kind view state, or the window's pod browse state for core pods), which
// columns it shows, what it projects, what it shows in place of rows, and how j/k move.
//
// Main thread only. `changed` is emitted after anything the table shows may have changed.
#pragma once

#include "Dorvane/client/KubeTable.h"
#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/tables/CellComparator.h"
#include "Dorvane/tables/PodGenericBrowseAdapter.h"
#include "Dorvane/tables/ResourceProjection.h"
#include "Dorvane/tables/ResourceTableViewState.h"
#include "Dorvane/tables/TableOverlay.h"
#include "Dorvane/watch/ResourceWatcher.h"
#include "Platform/async/Signal.h"
#include "Platform/defaults/UserDefaults.h"

#include <optional>
#include <string>
#include <vector>

namespace dorvane::tables {

class PodBrowseState;

// What the table reads of its session and watcher.
struct ResourceTableInputs {
    std::optional<std::string> context;
    std::optional<client::ResourceKind> kind;
    std::optional<std::string> watcherNamespace;
    std::vector<client::TableColumnDefinition> columns;
    std::optional<bool> metricsAvailable;
    bool hasSelectors = false;
    bool operator==(const ResourceTableInputs&) const = default;
};

class ResourceTableState {
public:
    // The table's own columns, added to the server's.
    static const client::TableColumnDefinition& namespaceColumn();
    static const client::TableColumnDefinition& cpuColumn();
    static const client::TableColumnDefinition& memoryColumn();

    // `podBrowse` is the window's pod browse state, or null; it must outlive this state.
    ResourceTableState(UserDefaults& defaults, PodBrowseState* podBrowse);
    ~ResourceTableState();
    ResourceTableState(const ResourceTableState&) = delete;
    ResourceTableState& operator=(const ResourceTableState&) = delete;

    // Loads the view state when the kind changes (and the first time), restores the sort when the
    // columns change.
    void setInputs(ResourceTableInputs inputs);
    const ResourceTableInputs& inputs() const { return inputs_; }

    bool podMode() const;
    bool allNamespaces() const;
    // "pods" or "nodes" for those core kinds.
    std::optional<std::string> metricsResource() const;
    bool metricsVisible() const;
    bool wideAvailable() const;

    // The effective choices: the pod browse state's in pod mode, the table's own otherwise.
    const std::string& filter() const;
    void setFilter(std::string filter);
    bool wide() const;
    void setWide(bool wide);
    bool metricsSwitch() const;
    void setMetricsSwitch(bool metrics);
    std::vector<CellComparator> sortOrder() const;
    // What a header click asks for; in pod mode only a new first comparator is stored.
    void setSortOrder(std::vector<CellComparator> order);

    const std::optional<ResourceTableViewState::PendingSort>& pendingSortRestore() const { return pendingSortRestore_; }
    // Pod mode: the stored pod sort as this table can show it.
    PodGenericBrowseAdapter::SortResolution sortResolution() const;
    // Pod mode, while the stored sort cannot be shown here.
    std::optional<std::string> sortBanner() const;

    std::vector<client::TableColumnDefinition> dataColumns() const;
    // Changes exactly when the set of data columns changes.
    std::string columnIdentity() const;
    std::string filterPrompt() const;
    ResourceProjection::Intent intent() const;
    // Identifies what the metrics poll reads; a new id restarts the poll. Parts joined by "|".
    std::string metricsTaskID(const std::string& clientIdentity) const;

    // A refused list (HTTP 401 or 403) shows as a failed watch although the watcher keeps retrying.
    TableOverlay overlay(const watch::ResourceWatcher::State& state, bool hasRows, bool projectedEmpty) const;

    // j/k: the row to select from `current` moving by `step`; none when there are no rows (the key
    // is then not handled).
    static std::optional<std::string> moveSelection(const std::optional<std::string>& current,
                                                    const std::vector<watch::ResourceWatcher::Row>& rows, int step);

    async::Signal<void()> changed;

private:
    void load();
    void restoreSort();
    void save() const;
    void setOwnSortOrder(std::vector<CellComparator> order);

    UserDefaults& defaults_;
    PodBrowseState* podBrowse_;
    ResourceTableInputs inputs_;
    bool loaded_ = false;
    std::string filterText_;
    std::vector<CellComparator> sortOrder_;
    bool showWideColumns_ = false;
    bool showMetricsColumns_ = false;
    std::optional<ResourceTableViewState::PendingSort> pendingSortRestore_;
    boost::signals2::scoped_connection podBrowseConnection_;
};

} // namespace dorvane::tables
