// The texts of the resource table's cells: the value shown, its tooltip and a row's spoken label.
#pragma once

#include "Dorvane/client/KubeTable.h"
#include "Dorvane/stores/MetricsStore.h"
#include "Dorvane/tables/TextRules.h"
#include "Dorvane/watch/ResourceWatcher.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::tables {

struct ResourceTableCells {
    using RowItem = watch::ResourceWatcher::RowItem;

    // What the cells need besides the row: the watcher's columns and namespace, the metrics
    // resource ("pods", "nodes" or none) with its samples, and the text rules.
    const std::vector<client::TableColumnDefinition>& serverColumns;
    const std::optional<std::string>& watcherNamespace;
    const std::optional<std::string>& metricsResource;
    const MetricsStore::Samples& samples;
    const TextRules& rules;
    // Core pods: the Status column is a status chip, "Terminating" while a deletion is requested.
    bool podKind = false;

    // A column named "Age" shows the live age whenever the row has a creation time, whatever type
    // the server gives it: servers send "string" for the built-in kinds.
    static bool isAgeColumn(const client::TableColumnDefinition& column) { return column.name == "Age"; }
    static bool isNumericType(const std::string& type) { return type == "integer" || type == "number" || type == "date"; }

    static bool isStatusChip(const client::TableColumnDefinition& column, bool podKind)
    {
        return podKind && column.name == "Status";
    }

    std::optional<MetricsStore::Sample> sample(const RowItem& row) const;
    // The server's text under the first column named "Ready"; empty without one.
    std::string readyText(const RowItem& row) const;
    std::string text(const RowItem& row, const client::TableColumnDefinition& column,
                     std::chrono::system_clock::time_point now) const;
    std::string tooltip(const RowItem& row, const client::TableColumnDefinition& column) const;
    // The name, "deletion requested", then "<label> <value>" of every data column with a value.
    std::string accessibilityLabel(const RowItem& row, const std::vector<client::TableColumnDefinition>& dataColumns,
                                   std::chrono::system_clock::time_point now) const;

private:
    std::string serverText(const RowItem& row, const client::TableColumnDefinition& column) const;
};

} // namespace dorvane::tables
