// The rows of the typed pod table: typed pods of one namespace with their display texts and sort
// keys, filtered by name and sorted by one column, ties broken by namespace, name and uid. The
// stored pod sort maps to a column here, or to Name ascending while this table cannot show it.
#pragma once

#include "Dorvane/components/PodRow.h"
#include "Dorvane/stores/MetricsStore.h"
#include "Dorvane/tables/PodBrowseIdentity.h"
#include "Dorvane/tables/PodBrowsePreferences.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::tables {

class PodBrowseState;

struct PodBrowseRow {
    enum class Column { name, status, ready, restarts, age, node, cpu, memory };
    struct Comparator {
        Column column = Column::name;
        bool reverse = false;
        bool operator==(const Comparator&) const = default;
    };

    PodBrowseIdentity identity;
    components::PodRow value;

    const std::string& id() const { return identity.uid; }
    // Pods without a creation time first, then the youngest.
    double ageSortKey() const;

    static std::vector<PodBrowseRow> rows(const std::vector<std::shared_ptr<const kube::Pod>>& pods,
                                          const std::string& context, const PodBrowsePreferences& preferences,
                                          bool metricsAvailable, const MetricsStore::Samples& samples);
    static PodBrowseSort effectiveSort(const PodBrowseSort& stored, bool showsMetrics, bool wide);
    // The comparator of a column title; an unknown title sorts by name.
    static Comparator comparator(const std::string& column, bool reverse);
    // The full row order: the comparator, then namespace, name and uid ascending.
    static bool less(const PodBrowseRow& left, const PodBrowseRow& right, const Comparator& comparator);
    static std::optional<PodBrowseSort> sort(const Comparator& comparator);
    // The typed table's sort setter: stores the first comparator unless it is what the table shows.
    static void applySortOrder(const std::vector<Comparator>& order, PodBrowseState& state, bool showsMetrics);
};

} // namespace dorvane::tables
