// The sort descriptor of one table column: which value of a row it reads and in which direction.
#pragma once

#include "Dorvane/client/KubeTable.h"
#include "Dorvane/tables/TextRules.h"
#include "Dorvane/watch/ResourceWatcher.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace dorvane::tables {

struct CellComparator {
    enum class Semantic { text, numeric, duration, rowName, rowNamespace, metricCPU, metricMemory };
    enum class Order { forward, reverse };

    std::size_t index = 0; // position in the watcher's full column list; 0 for row and metric semantics
    Semantic semantic = Semantic::rowName;
    Order order = Order::forward;

    bool operator==(const CellComparator&) const = default;
    std::size_t hash() const;

    // "integer" and "number" compare as numbers, "date" as durations, anything else as text.
    static Semantic semanticFor(std::string_view columnType);
    // As the column type says, except that a column named "Age" is always a duration and one named
    // "Restarts" always a number: servers type both as "string" ("12 (3h ago)", "5m").
    static Semantic semanticFor(const client::TableColumnDefinition& column);
    // The comparator of a column of the watcher's list (the table's own Name column aside).
    static CellComparator forColumn(const client::TableColumnDefinition& column,
                                    const std::vector<client::TableColumnDefinition>& columns);

    // The comparator's own comparison of two rows: negative, zero or positive. No tie-break.
    int compare(const watch::ResourceWatcher::RowItem& left, const watch::ResourceWatcher::RowItem& right,
                const TextRules& rules) const;
};

// The numeric value of a cell as sorting reads it: numbers, booleans and numeric texts, and for a
// "Restarts" cell the count it starts with. None for anything else.
std::optional<double> numericSortValue(const client::JSONValue& cell, bool leadingCount);

} // namespace dorvane::tables

template <>
struct std::hash<dorvane::tables::CellComparator> {
    std::size_t operator()(const dorvane::tables::CellComparator& comparator) const { return comparator.hash(); }
};
