#include "Dorvane/helm/HelmPresentationRow.h"

#include "Dorvane/components/LocalizedTextOrder.h"
#include "Dorvane/helm/HelmModel.h"

#include <algorithm>

namespace dorvane::helm {

namespace {

// Each row's sort keys, worked out once rather than at every comparison.
struct KeyedRow {
    std::string name;
    std::string chart;
    std::string appVersion;
    std::string status;
    std::string id;
    std::size_t index = 0;
};

int compareKey(const KeyedRow& a, const KeyedRow& b, const HelmPresentationRow& ra, const HelmPresentationRow& rb,
               HelmPresentationRow::SortKey key)
{
    using Key = HelmPresentationRow::SortKey;
    auto order = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (key) {
    case Key::name: return order(a.name, b.name);
    case Key::chart: return order(a.chart, b.chart);
    case Key::appVersion: return order(a.appVersion, b.appVersion);
    case Key::revision: return order(ra.revision(), rb.revision());
    case Key::status: return order(a.status, b.status);
    case Key::updated: return order(ra.updatedForSort(), rb.updatedForSort());
    }
    return 0;
}

} // namespace

HelmPresentationRow HelmPresentationRow::make(const HelmRelease& release,
                                              const std::map<std::string, ChartSummary>& summaries)
{
    HelmPresentationRow row{release, {}, {}, std::nullopt};
    const auto& latest = release.newest();
    const ChartSummary* summary = nullptr;
    if (!summaries.empty())
        if (const auto found = summaries.find(latest.uid); found != summaries.end())
            summary = &found->second;
    if (summary) {
        row.chart = summary->chart;
        row.appVersion = summary->appVersion.value_or("");
        row.updated = summary->lastDeployed;
    }
    if (!row.updated)
        row.updated = latest.created;
    return row;
}

kube::Timestamp HelmPresentationRow::updatedForSort() const { return updated.value_or(kube::earliestTimestamp); }

std::string HelmPresentationRow::accessibilityText(const DateText& dateText) const
{
    return name() + ", in " + release.namespaceName + ", chart " + (chart.empty() ? std::string("unknown") : chart) +
           ", revision " + std::to_string(revision()) + ", " + status() + ", updated " +
           (updated ? dateText(*updated) : std::string("unknown")) + ".";
}

std::vector<HelmPresentationRow> helmRows(const HelmModel& model,
                                          const std::vector<HelmPresentationRow::Comparator>& order)
{
    std::vector<HelmPresentationRow> rows;
    for (const auto& release : model.visibleReleases())
        rows.push_back(HelmPresentationRow::make(release, model.summaries()));
    std::vector<KeyedRow> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        keys.push_back({components::localizedSortKey(rows[i].name()), components::localizedSortKey(rows[i].chart),
                        components::localizedSortKey(rows[i].appVersion), components::localizedSortKey(rows[i].status()),
                        rows[i].id(), i});
    std::stable_sort(keys.begin(), keys.end(), [&](const KeyedRow& a, const KeyedRow& b) {
        for (const auto& comparator : order) {
            const int c = compareKey(a, b, rows[a.index], rows[b.index], comparator.key);
            if (c != 0)
                return comparator.ascending ? c < 0 : c > 0;
        }
        return a.id < b.id;
    });
    std::vector<HelmPresentationRow> sorted;
    sorted.reserve(rows.size());
    for (const auto& key : keys)
        sorted.push_back(std::move(rows[key.index]));
    return sorted;
}

std::vector<HelmPresentationRow::Comparator> initialHelmSortOrder() { return {{HelmPresentationRow::SortKey::name, true}}; }

} // namespace dorvane::helm
