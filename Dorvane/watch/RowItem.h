// One listed object of a resource watcher as its tables show it, and the display order its
// snapshots keep. Rows are shared, immutable values: publishing hands out pointers, never copies.
#pragma once

#include "Dorvane/client/JSONValue.h"
#include "Dorvane/watch/SortedSnapshot.h"
#include "Dorvane/watch/WatchTable.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::watch {

struct RowItem {
    // The order's keys come first, side by side, so that a comparison reads few cache lines.
    std::optional<std::string> namespaceName;
    // The canonically composed namespace and name the order compares, when they differ from the
    // row's own (never for ASCII names); computed once, where the row is built.
    std::optional<std::string> composedNamespace;
    std::string name;
    std::optional<std::string> composedName;
    std::string id; // the UID, else "<namespace>/<name>"
    std::vector<client::JSONValue> cells; // as the server sent them, in column order
    // From the metadata's creationTimestamp: ages never depend on how a server types its Age cell.
    std::optional<kube::Timestamp> created;
    bool deletionRequested = false;
    std::optional<ObjectMeta> metadata;

    // None when the row has no object, no metadata or no name. Takes the row's cells and metadata
    // over. Pure: runs on whichever thread decoded the row.
    static std::optional<RowItem> from(TableRow row);
    // Sets the order's keys, the age and the deletion mark from the row's metadata; false, leaving
    // them unset, when there is no metadata or no name.
    bool keyFromMetadata();
    // Inline: the order compares keys in every step of every search.
    std::string_view namespaceKey() const
    {
        if (composedNamespace)
            return *composedNamespace;
        return namespaceName ? std::string_view(*namespaceName) : std::string_view();
    }
    std::string_view nameKey() const { return composedName ? std::string_view(*composedName) : std::string_view(name); }
};
using Row = std::shared_ptr<const RowItem>;

// Display order: namespace (cluster-scoped rows first), name, then id, by code point after
// canonical composition; case-sensitive and not localised.
struct RowOrder {
    static bool before(const RowItem& a, const RowItem& b)
    {
        if (int c = a.namespaceKey().compare(b.namespaceKey()))
            return c < 0;
        if (int c = a.nameKey().compare(b.nameKey()))
            return c < 0;
        return a.id < b.id;
    }
    static const std::string& id(const RowItem& row) { return row.id; }
    // Sorts into this order, as std::sort with before() would, reading the rows' memory only where
    // the first bytes of the keys tie: a first listing of many rows is then not a cache miss a step.
    static void sort(std::vector<std::shared_ptr<const RowItem>>& rows);
};

// The published rows of a resource watcher in display order.
using RowSnapshot = SortedSnapshot<RowItem, RowOrder>;

} // namespace dorvane::watch
