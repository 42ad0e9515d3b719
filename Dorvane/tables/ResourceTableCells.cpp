#include "Dorvane/tables/ResourceTableCells.h"

#include "Dorvane/client/Quantity.h"

namespace dorvane::tables {

std::optional<MetricsStore::Sample> ResourceTableCells::sample(const RowItem& row) const
{
    if (!metricsResource)
        return std::nullopt;
    std::string key = *metricsResource == "pods"
                          ? MetricsStore::podKey(row.namespaceName.value_or(watcherNamespace.value_or("")), row.name)
                          : row.name;
    auto found = samples.find(key);
    if (found == samples.end())
        return std::nullopt;
    return found->second;
}

std::string ResourceTableCells::serverText(const RowItem& row, const client::TableColumnDefinition& column) const
{
    for (std::size_t i = 0; i < serverColumns.size(); ++i) {
        if (serverColumns[i] == column)
            return i < row.cells.size() ? row.cells[i].displayText() : std::string();
    }
    return {};
}

std::string ResourceTableCells::readyText(const RowItem& row) const
{
    for (std::size_t i = 0; i < serverColumns.size(); ++i) {
        if (serverColumns[i].name == "Ready")
            return i < row.cells.size() ? row.cells[i].displayText() : std::string();
    }
    return {};
}

std::string ResourceTableCells::text(const RowItem& row, const client::TableColumnDefinition& column,
                                     std::chrono::system_clock::time_point now) const
{
    if (isStatusChip(column, podKind) && row.deletionRequested)
        return "Terminating";
    if (column.format == "namespace")
        return row.namespaceName.value_or("");
    if (column.format == "metrics-cpu" || column.format == "metrics-memory") {
        std::optional<MetricsStore::Sample> found = sample(row);
        if (!found)
            return {};
        return column.format == "metrics-cpu" ? client::formatMillicoresFromNano(found->cpuNanocores)
                                              : client::formatMebibytes(found->memoryBytes);
    }
    if (isAgeColumn(column) && row.created)
        return rules.age(*row.created, now);
    return serverText(row, column);
}

std::string ResourceTableCells::tooltip(const RowItem& row, const client::TableColumnDefinition& column) const
{
    if (column.format == "namespace" || column.format == "metrics-cpu" || column.format == "metrics-memory")
        return text(row, column, {});
    return serverText(row, column);
}

std::string ResourceTableCells::accessibilityLabel(const RowItem& row,
                                                   const std::vector<client::TableColumnDefinition>& dataColumns,
                                                   std::chrono::system_clock::time_point now) const
{
    std::string label = row.name;
    if (row.deletionRequested)
        label += ", deletion requested";
    for (const client::TableColumnDefinition& column : dataColumns) {
        std::string value = text(row, column, now);
        if (value.empty())
            continue;
        label += ", " + std::string(column.format == "namespace" ? "namespace" : column.name) + " " + value;
    }
    return label;
}

} // namespace dorvane::tables
