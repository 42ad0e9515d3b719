#include "Dorvane/certificates/InventorySummary.h"

namespace dorvane::certificates {

CertInventorySummary inventorySummary(const std::vector<CertRecord>& records, kube::Timestamp now,
                                      const std::map<std::string, CertProbeAttempt>& attempts)
{
    using Verdict = CertProbeAttempt::Verdict::Case;
    CertInventorySummary summary;
    for (const auto& record : records) {
        switch (record.expiryBand(now)) {
        case CertExpiryBand::expired: ++summary.expired; break;
        case CertExpiryBand::critical: ++summary.critical; break;
        case CertExpiryBand::warning: ++summary.warning; break;
        default: break;
        }
        const auto attempt = attempts.find(record.id);
        const auto verdict = attempt == attempts.end() ? std::nullopt : std::optional(attempt->second.verdict.kind);
        if (record.stale.suspect || verdict == Verdict::staleServing)
            ++summary.stale;
        if (record.drift.kind == CertRecord::DriftState::Case::drifted || verdict == Verdict::bundleDrift)
            ++summary.drift;
    }
    summary.total = std::int64_t(records.size());
    return summary;
}

} // namespace dorvane::certificates
