/*
 * Converts the remembered view of one context and kind to JSON in the user defaults and back, and
 * translates a sort between its stored column name and the comparator that orders rows. A caller
 * first builds the key and, if there is one, hands it to load or save. An absent or undecodable
 * value loads as the default state. Because a sort is stored by name and not by index, it has to
 * be resolved against the columns at hand after loading.
 */
#include "Dorvane/tables/ResourceTableViewState.h"

#include "Dorvane/tables/PodBrowsePreferences.h"

namespace dorvane::tables {

std::optional<std::string> ResourceTableViewState::key(const std::optional<std::string>& context,
                                                       const std::optional<client::ResourceKind>& kind)
{
    if (!context || !kind)
        return std::nullopt;
    return "dorvane.viewstate." + *context + "." + kind->id();
}

ResourceTableViewState ResourceTableViewState::load(const UserDefaults& defaults, const std::string& key)
{
    const boost::json::value* stored = defaults.value(key);
    if (!stored)
        return {};
    return fromJSON(*stored).value_or(ResourceTableViewState{});
}

void ResourceTableViewState::save(UserDefaults& defaults, const std::string& key) const
{
    defaults.set(key, toJSON());
}

std::optional<ResourceTableViewState> ResourceTableViewState::fromJSON(const boost::json::value& stored)
{
    // The pointers taken below lead into this local value, so the strings are copied into the
    // state before it goes out of scope.
    boost::json::value value = jsonObjectOf(stored);
    if (!value.is_object())
        return std::nullopt;
    const boost::json::object& object = value.get_object();
    // Treats a JSON null like a missing member, so the checks below only need to test the pointer.
    auto member = [&object](std::string_view key) -> const boost::json::value* {
        auto found = object.find(key);
        return found == object.end() || found->value().is_null() ? nullptr : &found->value();
    };
    const boost::json::value* sortColumn = member("sortColumn");
    const boost::json::value* sortReverse = member("sortReverse");
    const boost::json::value* wide = member("wide");
    const boost::json::value* filter = member("filter");
    const boost::json::value* metrics = member("metrics");
    // All or nothing: a single member of the wrong type, such as a number under "filter", rejects
    // the whole object, and load then falls back to the defaults for every field.
    if ((sortColumn && !sortColumn->is_string()) || !sortReverse || !sortReverse->is_bool() || !wide ||
        !wide->is_bool() || !filter || !filter->is_string() || (metrics && !metrics->is_bool()))
        return std::nullopt;
    ResourceTableViewState state;
    if (sortColumn)
        state.sortColumn = std::string(sortColumn->get_string());
    state.sortReverse = sortReverse->get_bool();
    state.wide = wide->get_bool();
    state.filter = filter->get_string();
    state.metrics = metrics && metrics->get_bool();
    return state;
}

boost::json::value ResourceTableViewState::toJSON() const
{
    boost::json::object object;
    // Left out instead of written as null; fromJSON reads either as no saved sort.
    if (sortColumn)
        object["sortColumn"] = *sortColumn;
    object["sortReverse"] = sortReverse;
    object["wide"] = wide;
    object["filter"] = filter;
    object["metrics"] = metrics;
    return object;
}

std::optional<CellComparator> ResourceTableViewState::resolve(const std::optional<std::string>& column, bool reverse,
                                                              const std::vector<client::TableColumnDefinition>& columns)
{
    if (!column)
        return std::nullopt;
    using Semantic = CellComparator::Semantic;
    const CellComparator::Order order = reverse ? CellComparator::Order::reverse : CellComparator::Order::forward;
    // The index 0 in these four comparators is only a filler: columnName recognises them by their
    // semantic.
    if (*column == "Name")
        return CellComparator{0, Semantic::rowName, order};
    if (*column == "Namespace")
        return CellComparator{0, Semantic::rowNamespace, order};
    if (*column == "CPU")
        return CellComparator{0, Semantic::metricCPU, order};
    if (*column == "Memory")
        return CellComparator{0, Semantic::metricMemory, order};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == *column)
            return CellComparator{i, CellComparator::semanticFor(columns[i]), order};
    }
    // Also reached while the columns are still empty, so a name that fails now may resolve once
    // they arrive.
    return std::nullopt;
}

std::optional<std::string> ResourceTableViewState::columnName(const CellComparator& comparator,
                                                              const std::vector<client::TableColumnDefinition>& columns)
{
    // The semantic is tested before the index, since the filler 0 would otherwise name the first
    // server column.
    switch (comparator.semantic) {
    case CellComparator::Semantic::rowName:
        return "Name";
    case CellComparator::Semantic::rowNamespace:
        return "Namespace";
    case CellComparator::Semantic::metricCPU:
        return "CPU";
    case CellComparator::Semantic::metricMemory:
        return "Memory";
    default:
        break;
    }
    // Index 5 against three columns gives none instead of reading past the end.
    if (comparator.index >= columns.size())
        return std::nullopt;
    return columns[comparator.index].name;
}

} // namespace dorvane::tables
