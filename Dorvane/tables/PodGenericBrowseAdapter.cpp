#include "Dorvane/tables/PodGenericBrowseAdapter.h"

#include "Dorvane/tables/PodBrowseState.h"

namespace dorvane::tables::PodGenericBrowseAdapter {
namespace {

using Semantic = CellComparator::Semantic;
using Compatibility = PodBrowseSort::Compatibility;

CellComparator::Order orderOf(bool reverse)
{
    return reverse ? CellComparator::Order::reverse : CellComparator::Order::forward;
}

SortResolution fallback()
{
    return {PodBrowseSort::fallback(), CellComparator{0, Semantic::rowName, CellComparator::Order::forward}};
}

} // namespace

PodBrowseState* browseState(PodBrowseState* state, const std::optional<client::ResourceKind>& kind,
                            const std::optional<std::string>& context)
{
    if (!state || !context || *context != state->context() || !kind)
        return nullptr;
    return kind->isCorePods() ? state : nullptr;
}

bool isSharedColumn(const client::TableColumnDefinition& column)
{
    if (column.name == "Status" || column.name == "Node")
        return column.type == "string";
    if (column.name == "Restarts")
        return column.type == "string" || column.type == "integer" || column.type == "number";
    return column.name == "Age";
}

SortResolution resolve(const PodBrowseSort& stored, const std::vector<client::TableColumnDefinition>& columns,
                       bool allNamespaces, bool wide, bool showsMetrics)
{
    const CellComparator::Order order = orderOf(stored.reverse);
    if (stored.compatibility == Compatibility::typedOnly)
        return fallback();
    if (stored.column == "Name")
        return {stored, {0, Semantic::rowName, order}};
    if (stored.column == "Namespace")
        return allNamespaces ? SortResolution{stored, {0, Semantic::rowNamespace, order}} : fallback();
    if (stored.column == "CPU" || stored.column == "Memory") {
        if (!showsMetrics)
            return fallback();
        return {stored, {0, stored.column == "CPU" ? Semantic::metricCPU : Semantic::metricMemory, order}};
    }
    std::optional<std::size_t> match;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name != stored.column)
            continue;
        if (match)
            return fallback(); // two columns of that name: neither is meant for sure
        match = i;
    }
    if (!match)
        return fallback();
    const client::TableColumnDefinition& column = columns[*match];
    if (!wide && column.priority && *column.priority > 0)
        return fallback();
    bool accepted = stored.compatibility == Compatibility::genericOnly
                        ? !stored.schemaType || *stored.schemaType == column.type
                        : isSharedColumn(column);
    if (!accepted)
        return fallback();
    return {stored, {*match, CellComparator::semanticFor(column), order}};
}

std::optional<PodBrowseSort> sort(const CellComparator& comparator,
                                  const std::vector<client::TableColumnDefinition>& columns)
{
    const bool reverse = comparator.order == CellComparator::Order::reverse;
    switch (comparator.semantic) {
    case Semantic::rowName:
        return PodBrowseSort{"Name", reverse, Compatibility::shared, std::nullopt};
    case Semantic::rowNamespace:
        return PodBrowseSort{"Namespace", reverse, Compatibility::genericOnly, std::nullopt};
    case Semantic::metricCPU:
        return PodBrowseSort{"CPU", reverse, Compatibility::shared, std::nullopt};
    case Semantic::metricMemory:
        return PodBrowseSort{"Memory", reverse, Compatibility::shared, std::nullopt};
    case Semantic::text:
    case Semantic::numeric:
    case Semantic::duration:
        break;
    }
    if (comparator.index >= columns.size())
        return std::nullopt;
    const client::TableColumnDefinition& column = columns[comparator.index];
    if (comparator.semantic != CellComparator::semanticFor(column))
        return std::nullopt;
    if (isSharedColumn(column))
        return PodBrowseSort{column.name, reverse, Compatibility::shared, std::nullopt};
    return PodBrowseSort{column.name, reverse, Compatibility::genericOnly, column.type};
}

void applySortOrder(const std::vector<CellComparator>& order, const SortResolution& current,
                    const std::vector<client::TableColumnDefinition>& columns, PodBrowseState& state)
{
    if (order.empty() || order.front() == current.comparator)
        return;
    if (std::optional<PodBrowseSort> stored = sort(order.front(), columns))
        state.setSort(std::move(*stored));
}

void applySelection(const std::optional<std::string>& rowID,
                    const std::function<std::optional<PodBrowseIdentity>(const std::string&)>& resolve,
                    const std::function<void(const PodBrowseIdentity&)>& apply)
{
    if (!rowID)
        return;
    std::optional<PodBrowseIdentity> identity = resolve(*rowID);
    if (identity && identity->uid == *rowID)
        apply(*identity);
}

} // namespace dorvane::tables::PodGenericBrowseAdapter
