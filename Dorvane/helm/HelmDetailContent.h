// What the release detail shows of one release: its header, its history rows, and the facts of
// the displayed revision's chart and record, with the values and manifest tabs' own texts.
#pragma once

#include "Dorvane/components/StatusSeverity.h"
#include "Dorvane/helm/HelmModel.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::helm {

struct HelmDetailContent {
    /// A date as the detail writes it: the locale's abbreviated date and short time.
    using DateText = std::function<std::string(kube::Timestamp)>;

    struct HistoryRow {
        std::int64_t revision = 0;
        std::string label;  // "v<revision>"
        std::string status;
        components::StatusSeverity severity = components::StatusSeverity::unknown;
        std::optional<std::string> date; // the Secret's creation, when known
        bool displayed = false;
        std::string help;
        std::string accessibilityLabel;
        bool operator==(const HistoryRow&) const = default;
    };
    struct Fact {
        std::string key;
        std::string value;
        bool mono = false;
        bool operator==(const Fact&) const = default;
    };

    std::string name;
    std::string status; // of the displayed revision
    components::StatusSeverity severity = components::StatusSeverity::unknown;
    std::optional<std::string> viewingTag; // "viewing v<n>" while an older revision is shown
    std::string subtitle;                  // "<namespace> · <chart>", the chart when one is known
    std::string headerAccessibilityLabel;
    std::vector<HistoryRow> history;

    bool operator==(const HelmDetailContent&) const = default;

    static HelmDetailContent of(const HelmModel& model, const HelmRelease& release, const DateText& dateText);

    /// The selection a click on `clicked` makes: none for the newest revision.
    static std::optional<std::int64_t> revisionSelection(const HelmRelease& release, std::int64_t clicked);
    /// "Chart", "Version", "App version", then "Description", "Home", "Sources" when they have text.
    static std::vector<Fact> chartFacts(const HelmReleasePayload& payload);
    /// "Action" when given, "First deployed", "Last deployed", "Uninstalled" when it reads as a date.
    static std::vector<Fact> revisionFacts(const HelmReleasePayload& payload, const DateText& dateText);
    /// The release notes, when there are any.
    static std::optional<std::string> notes(const HelmReleasePayload& payload);

    static constexpr const char* decodingText = "Decoding revision payload\u2026";
    static constexpr const char* failedTitle = "Couldn't decode this revision";
    /// The overview's banner of a failed payload.
    static std::string failedBanner(const std::string& message) { return "Couldn't decode this revision: " + message; }
    /// The values tab's placeholder when the source holds nothing to show: title and description.
    static std::pair<std::string, std::string> emptyValues(HelmModel::ValuesSource source);
    /// "<n> rendered object(s)".
    static std::string renderedCountText(std::size_t documents);
};

} // namespace dorvane::helm
