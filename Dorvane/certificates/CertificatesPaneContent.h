// What the certificate inventory pane shows from its model: the list area's content (progress,
// a placeholder or the table), the six counts of the summary strip with their spoken sentence, and
// the texts of its controls.
#pragma once

#include "Dorvane/certificates/CertThresholds.h"
#include "Dorvane/certificates/InventorySummary.h"
#include "Dorvane/components/StatusSeverity.h"

#include <optional>
#include <string>
#include <vector>

namespace dorvane::certificates {

class CertificatesModel;

struct CertStatContent {
    std::int64_t count = 0;
    std::string label;
    std::string symbol;
    std::optional<components::StatusSeverity> severity;

    /// Secondary below 1 whatever the severity; else the severity's tint, primary without one.
    components::SystemColor countColor() const;
};

struct CertificatesPaneContent {
    enum class Case { progress, placeholder, table };
    struct Placeholder {
        std::string title;
        std::string symbol;
        std::string description;
        bool clearSearchAction = false; // "Clear search"
    };

    Case kind = Case::progress;
    std::optional<Placeholder> placeholder;
    /// The counts and horizon above the list: after a scan that found something, filter aside.
    bool showsSummary = false;
    /// "scanned <age> ago" beside the controls.
    bool showsLastScan = false;

    static constexpr const char* progressText = "Reading certificate sources\u2026";
    static constexpr const char* filterPlaceholder = "Filter certificates";
    static constexpr const char* probeEndpointTitle = "Probe endpoint";
    static constexpr const char* probeEndpointHelp = "TLS-handshake any reachable host:port and read the served certificate";
    static constexpr const char* rescanHelp = "Re-read every certificate source now";

    /// `shownRows`: how many rows pass the filter.
    static CertificatesPaneContent of(const CertificatesModel& model, std::size_t shownRows);

    /// Expired, the two bands by the thresholds, stale, drift and the total, in the strip's order.
    static std::vector<CertStatContent> stats(const CertInventorySummary& summary, const CertThresholds& thresholds);
    /// "<total> certificates monitored: <expired> expired, …, <drift> bundle drifts."
    static std::string summarySentence(const CertInventorySummary& summary, const CertThresholds& thresholds);
};

} // namespace dorvane::certificates
