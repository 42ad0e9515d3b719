// One row of the release list (a release, standing for its newest revision), the list's sort
// order and the rows in it.
#pragma once

#include "Dorvane/helm/ChartSummary.h"
#include "Dorvane/helm/HelmRelease.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::helm {

class HelmModel;

struct HelmPresentationRow {
    enum class SortKey { name, chart, appVersion, revision, status, updated };
    struct Comparator {
        SortKey key = SortKey::name;
        bool ascending = true;
        bool operator==(const Comparator&) const = default;
    };
    /// A date as the platform writes it by default (numeric date, short time).
    using DateText = std::function<std::string(kube::Timestamp)>;

    HelmRelease release;
    std::string chart;      // the newest revision's summary's chart label; empty without one
    std::string appVersion; // empty without one
    std::optional<kube::Timestamp> updated; // the summary's last deployment, else the Secret's creation

    /// The newest revision and its summary, when one is known.
    static HelmPresentationRow make(const HelmRelease& release, const std::map<std::string, ChartSummary>& summaries);

    std::string id() const { return release.id(); }
    const std::string& name() const { return release.name; }
    std::int64_t revision() const { return release.newest().revision; }
    const std::string& status() const { return release.newest().status; }
    /// `updated`, or the earliest moment for a row without one.
    kube::Timestamp updatedForSort() const;
    /// "<name>, in <namespace>, chart <chart>, revision <n>, <status>, updated <date>."
    std::string accessibilityText(const DateText& dateText) const;
};

/// The model's visible releases as rows, sorted by `order` and then by id.
std::vector<HelmPresentationRow> helmRows(const HelmModel& model,
                                          const std::vector<HelmPresentationRow::Comparator>& order);

/// The order a list pane starts with: Release ascending.
std::vector<HelmPresentationRow::Comparator> initialHelmSortOrder();

} // namespace dorvane::helm
