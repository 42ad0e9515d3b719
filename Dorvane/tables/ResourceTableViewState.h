// What the resource table remembers per context and kind: sort column and direction, filter, and
// the wide and metrics switches, as JSON under "dorvane.viewstate.<context>.<kind id>".
#pragma once

#include "Dorvane/client/KubeTable.h"
#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/tables/CellComparator.h"
#include "Platform/defaults/UserDefaults.h"

#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <vector>

namespace dorvane::tables {

struct ResourceTableViewState {
    // A saved sort by column name, waiting until the kind's columns are known.
    struct PendingSort {
        std::string column;
        bool reverse = false;
        bool operator==(const PendingSort&) const = default;
    };

    std::optional<std::string> sortColumn;
    bool sortReverse = false;
    bool wide = false;
    std::string filter;
    bool metrics = false;

    bool operator==(const ResourceTableViewState&) const = default;

    // None without a context name or a kind: nothing is then read or written.
    static std::optional<std::string> key(const std::optional<std::string>& context,
                                          const std::optional<client::ResourceKind>& kind);
    // The defaults when nothing decodable is stored.
    static ResourceTableViewState load(const UserDefaults& defaults, const std::string& key);
    void save(UserDefaults& defaults, const std::string& key) const;

    // "sortReverse", "wide" and "filter" are required; "sortColumn" and "metrics" may be missing.
    static std::optional<ResourceTableViewState> fromJSON(const boost::json::value& value);
    boost::json::value toJSON() const;

    // "Name", "Namespace", "CPU" and "Memory" are the table's own columns and win over server
    // columns of the same name; any other name is the first server column so named.
    static std::optional<CellComparator> resolve(const std::optional<std::string>& column, bool reverse,
                                                 const std::vector<client::TableColumnDefinition>& columns);
    // The column name a comparator is saved under; none for an index beyond the columns.
    static std::optional<std::string> columnName(const CellComparator& comparator,
                                                 const std::vector<client::TableColumnDefinition>& columns);
};

} // namespace dorvane::tables
