// The six counts of the inventory.
#pragma once

#include "Dorvane/certificates/CertProbeAttempt.h"
#include "Dorvane/certificates/CertRecord.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dorvane::certificates {

struct CertInventorySummary {
    std::int64_t expired = 0;
    std::int64_t critical = 0;
    std::int64_t warning = 0;
    std::int64_t stale = 0;
    std::int64_t drift = 0;
    std::int64_t total = 0;
    bool operator==(const CertInventorySummary&) const = default;
};

/// Bands by each record's own thresholds at `now`; stale and drift from the record or its latest
/// probe attempt.
CertInventorySummary inventorySummary(const std::vector<CertRecord>& records, kube::Timestamp now,
                                      const std::map<std::string, CertProbeAttempt>& attempts);

} // namespace dorvane::certificates
