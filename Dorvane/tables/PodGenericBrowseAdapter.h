// How the generic resource table shows core pods through the window's pod browse state: the stored
// pod sort resolved against the server's columns (Name ascending while it cannot be shown), a header
// click turned back into a stored sort, and a row selection turned into a pod selection.
#pragma once

#include "Dorvane/client/KubeTable.h"
#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/tables/CellComparator.h"
#include "Dorvane/tables/PodBrowseIdentity.h"
#include "Dorvane/tables/PodBrowseSort.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::tables {

class PodBrowseState;

namespace PodGenericBrowseAdapter {

struct SortResolution {
    PodBrowseSort effective;
    CellComparator comparator;
    bool operator==(const SortResolution&) const = default;
};

// The browse state the generic table uses: only for core pods of the state's own context.
PodBrowseState* browseState(PodBrowseState* state, const std::optional<client::ResourceKind>& kind,
                            const std::optional<std::string>& context);

// Columns both pod tables have: "Status" and "Node" as text, "Restarts" as a count and "Age" as an
// age, whatever type the server gives the last two (servers send both as "string").
bool isSharedColumn(const client::TableColumnDefinition& column);

SortResolution resolve(const PodBrowseSort& stored, const std::vector<client::TableColumnDefinition>& columns,
                       bool allNamespaces, bool wide, bool showsMetrics);

// The stored form of a generic table comparator; none when it names no column of the list.
std::optional<PodBrowseSort> sort(const CellComparator& comparator,
                                  const std::vector<client::TableColumnDefinition>& columns);

// The generic table's sort setter: stores the first comparator unless it is what the table shows.
void applySortOrder(const std::vector<CellComparator>& order, const SortResolution& current,
                    const std::vector<client::TableColumnDefinition>& columns, PodBrowseState& state);

// Turns a row selection into a pod selection, only when the row's id is the pod's uid.
void applySelection(const std::optional<std::string>& rowID,
                    const std::function<std::optional<PodBrowseIdentity>(const std::string&)>& resolve,
                    const std::function<void(const PodBrowseIdentity&)>& apply);

} // namespace PodGenericBrowseAdapter
} // namespace dorvane::tables
