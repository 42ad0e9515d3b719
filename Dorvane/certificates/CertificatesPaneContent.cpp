#include "Dorvane/certificates/CertificatesPaneContent.h"

#include "Dorvane/certificates/CertExpiryBand.h"
#include "Dorvane/certificates/CertificatesModel.h"

namespace dorvane::certificates {

using components::StatusSeverity;
using components::SystemColor;

SystemColor CertStatContent::countColor() const
{
    if (count < 1)
        return SystemColor::secondary;
    return severity ? components::severityTint(*severity) : SystemColor::primary;
}

CertificatesPaneContent CertificatesPaneContent::of(const CertificatesModel& model, std::size_t shownRows)
{
    CertificatesPaneContent content;
    const bool empty = model.records().empty();
    content.showsSummary = model.hasScanned() && !empty;
    content.showsLastScan = model.hasScanned() && model.lastScan().has_value();
    if (model.isScanning() && !model.hasScanned()) {
        content.kind = Case::progress;
    } else if (empty && !model.hasScanned()) {
        content.kind = Case::placeholder;
        content.placeholder = Placeholder{"Not scanned yet", "hourglass",
                                          "Scanning TLS Secrets, cert-manager Certificates, webhook bundles, and the "
                                          "kubeconfig.",
                                          false};
    } else if (empty) {
        content.kind = Case::placeholder;
        content.placeholder = Placeholder{"No certificates visible", "lock.slash",
                                          "No source tier returned certificates with this role \u2014 check the "
                                          "coverage chips above for denied sources.",
                                          false};
    } else if (shownRows == 0) {
        content.kind = Case::placeholder;
        content.placeholder = Placeholder{"No certificates match", "line.3.horizontal.decrease.circle",
                                          "Change or clear the search to see certificates.", true};
    } else {
        content.kind = Case::table;
    }
    return content;
}

std::vector<CertStatContent> CertificatesPaneContent::stats(const CertInventorySummary& summary,
                                                            const CertThresholds& thresholds)
{
    const auto c = thresholds.criticalDays;
    const auto w = thresholds.warningDays;
    return {
        {summary.expired, "Expired", "xmark.seal", StatusSeverity::error},
        {summary.critical, shortLabel(CertExpiryBand::critical, c, w), "exclamationmark.triangle", StatusSeverity::error},
        {summary.warning, shortLabel(CertExpiryBand::warning, c, w), "clock.badge.exclamationmark", StatusSeverity::warning},
        {summary.stale, "Stale serving", "arrow.trianglehead.2.clockwise.rotate.90", StatusSeverity::error},
        {summary.drift, "Bundle drift", "link.badge.plus", StatusSeverity::error},
        {summary.total, "Monitored", "checkmark.seal", std::nullopt},
    };
}

std::string CertificatesPaneContent::summarySentence(const CertInventorySummary& summary,
                                                     const CertThresholds& thresholds)
{
    const auto c = thresholds.criticalDays;
    const auto w = thresholds.warningDays;
    return std::to_string(summary.total) + " certificates monitored: " + std::to_string(summary.expired) +
           " expired, " + std::to_string(summary.critical) + " " + legend(CertExpiryBand::critical, c, w) + ", " +
           std::to_string(summary.warning) + " " + legend(CertExpiryBand::warning, c, w) + ", " +
           std::to_string(summary.stale) + " stale serving suspects, " + std::to_string(summary.drift) +
           " bundle drifts.";
}

} // namespace dorvane::certificates
