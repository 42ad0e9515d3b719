#include "Dorvane/tables/PodTableState.h"

#include "Dorvane/components/StatusSeverity.h"

#include <algorithm>

namespace dorvane::tables::PodTableState {

using Column = PodBrowseRow::Column;

std::vector<Column> columns(bool wide, bool metricsShown)
{
    std::vector<Column> out{Column::name, Column::status, Column::ready, Column::restarts, Column::age};
    if (wide)
        out.push_back(Column::node);
    if (metricsShown) {
        out.push_back(Column::cpu);
        out.push_back(Column::memory);
    }
    return out;
}

std::string title(Column column)
{
    switch (column) {
    case Column::name:
        return "Name";
    case Column::status:
        return "Status";
    case Column::ready:
        return "Ready";
    case Column::restarts:
        return "Restarts";
    case Column::age:
        return "Age";
    case Column::node:
        return "Node";
    case Column::cpu:
        return "CPU";
    case Column::memory:
        return "Memory";
    }
    return {};
}

std::string tableIdentity(bool metricsShown, bool wide)
{
    return std::string("podtable-metrics-") + (metricsShown ? "true" : "false") + "-wide-" + (wide ? "true" : "false");
}

std::optional<std::string> sortNotice(const PodBrowseSort& stored, const PodBrowseSort& effective)
{
    if (stored == effective)
        return std::nullopt;
    return "Sorting by Name here. Your " + stored.column + " sort will return when available.";
}

std::string metricsTaskID(bool metricsShown, const std::optional<std::string>& namespaceName,
                          const std::string& clientIdentity)
{
    return std::string(metricsShown ? "true" : "false") + "|" + namespaceName.value_or("-") + "|" +
           (clientIdentity.empty() ? "-" : clientIdentity);
}

TableOverlay overlay(const std::optional<std::string>& failure, bool watcherHasPods, PodWatcher::State::Case watch,
                        bool rowsEmpty, const std::string& filter, const std::optional<std::string>& namespaceName)
{
    using Kind = TableOverlay::Kind;
    using Action = TableOverlay::Action;
    if (failure)
        return {Kind::failed, "Connection failed", "xmark.circle", *failure, true, Action::retry};
    if (watcherHasPods)
        return !filter.empty() && rowsEmpty ? TableOverlay::noSearchResults(filter) : TableOverlay{};
    if (watch != PodWatcher::State::Case::watching)
        return {};
    if (!filter.empty())
        return TableOverlay::noSearchResults(filter);
    return {Kind::empty, "No pods in " + namespaceName.value_or("this namespace"), "shippingbox",
            "Nothing runs in this namespace. See the whole cluster, or switch namespace in the toolbar.", false,
            Action::showAllNamespaces};
}

std::string ageText(const PodBrowseRow& row, std::chrono::system_clock::time_point now, const TextRules& rules)
{
    return row.value.created ? rules.age(*row.value.created, now) : "\u2014";
}

std::string accessibilityLabel(const PodBrowseRow& row, std::chrono::system_clock::time_point now,
                               const TextRules& rules)
{
    const components::PodRow& value = row.value;
    std::string label = value.name + ", " +
                        components::statusChipAccessibilityLabel(value.statusText, value.status.severity);
    std::string ready = value.readyText;
    if (auto slash = ready.find('/'); slash != std::string::npos)
        ready.replace(slash, 1, " of ");
    label += ", " + ready + " ready";
    label += ", " + std::to_string(value.restarts) + " restarts";
    if (value.created)
        label += ", age " + rules.age(*value.created, now);
    if (!value.node.empty())
        label += ", node " + value.node;
    if (!value.cpuText.empty())
        label += ", CPU " + value.cpuText;
    if (!value.memoryText.empty())
        label += ", memory " + value.memoryText;
    return label;
}

std::optional<std::string> moveSelection(const std::optional<std::string>& current,
                                         const std::vector<PodBrowseRow>& rows, int step)
{
    if (rows.empty())
        return std::nullopt;
    if (current) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].id() != *current)
                continue;
            long next = std::clamp(static_cast<long>(i) + step, 0L, static_cast<long>(rows.size()) - 1);
            return rows[static_cast<std::size_t>(next)].id();
        }
    }
    return step > 0 ? rows.front().id() : rows.back().id();
}

} // namespace dorvane::tables::PodTableState
