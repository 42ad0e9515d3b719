#include "Dorvane/tables/PodBrowseRow.h"

#include "Dorvane/components/FuzzyMatch.h"
#include "Dorvane/tables/PodBrowseState.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace dorvane::tables {
namespace {

using Column = PodBrowseRow::Column;

constexpr std::array<std::pair<const char*, Column>, 8> titles{{{"Name", Column::name},
                                                                {"Status", Column::status},
                                                                {"Restarts", Column::restarts},
                                                                {"Age", Column::age},
                                                                {"Ready", Column::ready},
                                                                {"Node", Column::node},
                                                                {"CPU", Column::cpu},
                                                                {"Memory", Column::memory}}};

int compareKeys(const PodBrowseRow& a, const PodBrowseRow& b, Column column)
{
    auto three = [](const auto& x, const auto& y) { return x < y ? -1 : y < x ? 1 : 0; };
    switch (column) {
    case Column::name:
        return three(a.value.name, b.value.name);
    case Column::status:
        return three(a.value.statusText, b.value.statusText);
    case Column::ready:
        return three(a.value.readyFraction, b.value.readyFraction);
    case Column::restarts:
        return three(a.value.restarts, b.value.restarts);
    case Column::age:
        return three(a.ageSortKey(), b.ageSortKey());
    case Column::node:
        return three(a.value.node, b.value.node);
    case Column::cpu:
        return three(a.value.cpuSortKey, b.value.cpuSortKey);
    case Column::memory:
        return three(a.value.memorySortKey, b.value.memorySortKey);
    }
    return 0;
}

} // namespace

double PodBrowseRow::ageSortKey() const
{
    if (!value.created)
        return std::numeric_limits<double>::lowest();
    return -std::chrono::duration<double>(value.created->time_since_epoch()).count();
}

std::vector<PodBrowseRow> PodBrowseRow::rows(const std::vector<std::shared_ptr<const kube::Pod>>& pods,
                                             const std::string& context, const PodBrowsePreferences& preferences,
                                             bool metricsAvailable, const MetricsStore::Samples& samples)
{
    const bool showsMetrics = metricsAvailable && preferences.metrics;
    std::vector<PodBrowseRow> out;
    out.reserve(pods.size());
    for (const std::shared_ptr<const kube::Pod>& pod : pods) {
        std::optional<PodBrowseIdentity> identity = PodBrowseIdentity::of(*pod, context);
        if (!identity)
            continue;
        if (!preferences.filter.empty() && !components::fuzzyMatchScore(identity->name, preferences.filter))
            continue;
        std::optional<MetricsStore::Sample> sample;
        if (showsMetrics) {
            auto found = samples.find(MetricsStore::podKey(identity->namespaceName, identity->name));
            if (found != samples.end())
                sample = found->second;
        }
        out.push_back({std::move(*identity), components::PodRow::make(*pod, sample)});
    }
    PodBrowseSort shown = effectiveSort(preferences.sort, showsMetrics, preferences.wide);
    Comparator comparator = PodBrowseRow::comparator(shown.column, shown.reverse);
    std::stable_sort(out.begin(), out.end(),
                     [&comparator](const PodBrowseRow& a, const PodBrowseRow& b) { return less(a, b, comparator); });
    return out;
}

PodBrowseSort PodBrowseRow::effectiveSort(const PodBrowseSort& stored, bool showsMetrics, bool wide)
{
    if (stored.compatibility == PodBrowseSort::Compatibility::genericOnly)
        return PodBrowseSort::fallback();
    const std::string& column = stored.column;
    if (column == "Name" || column == "Status" || column == "Restarts" || column == "Age")
        return stored;
    if (column == "Ready")
        return stored.compatibility == PodBrowseSort::Compatibility::typedOnly ? stored : PodBrowseSort::fallback();
    if (column == "Node")
        return wide ? stored : PodBrowseSort::fallback();
    if (column == "CPU" || column == "Memory")
        return showsMetrics ? stored : PodBrowseSort::fallback();
    return PodBrowseSort::fallback();
}

PodBrowseRow::Comparator PodBrowseRow::comparator(const std::string& column, bool reverse)
{
    for (const auto& [title, which] : titles) {
        if (column == title)
            return {which, reverse};
    }
    return {Column::name, reverse};
}

bool PodBrowseRow::less(const PodBrowseRow& left, const PodBrowseRow& right, const Comparator& comparator)
{
    if (int result = compareKeys(left, right, comparator.column); result != 0)
        return comparator.reverse ? result > 0 : result < 0;
    if (left.identity.namespaceName != right.identity.namespaceName)
        return left.identity.namespaceName < right.identity.namespaceName;
    if (left.value.name != right.value.name)
        return left.value.name < right.value.name;
    return left.identity.uid < right.identity.uid;
}

std::optional<PodBrowseSort> PodBrowseRow::sort(const Comparator& comparator)
{
    for (const auto& [title, which] : titles) {
        if (which != comparator.column)
            continue;
        const bool ready = which == Column::ready;
        return PodBrowseSort{title, comparator.reverse,
                             ready ? PodBrowseSort::Compatibility::typedOnly : PodBrowseSort::Compatibility::shared,
                             std::nullopt};
    }
    return std::nullopt;
}

void PodBrowseRow::applySortOrder(const std::vector<Comparator>& order, PodBrowseState& state, bool showsMetrics)
{
    if (order.empty())
        return;
    PodBrowseSort shown = effectiveSort(state.preferences().sort, showsMetrics, state.wide());
    if (order.front() == comparator(shown.column, shown.reverse))
        return;
    if (std::optional<PodBrowseSort> stored = sort(order.front()))
        state.setSort(std::move(*stored));
}

} // namespace dorvane::tables
