// The expiry grade of a certificate and its texts: expired, critical, warning, ok, unknown, in this
// order, which is also their sort order.
#pragma once

#include "Platform/kube/Iso8601.h"

#include <cstdint>
#include <optional>
#include <string>

namespace dorvane::certificates {

enum class CertExpiryBand { expired, critical, warning, ok, unknown };

/// days = (notAfter - now) / 86400 as a real number: below 0 expired, at most c critical, at most w
/// warning, else ok; unknown without notAfter.
CertExpiryBand classify(const std::optional<kube::Timestamp>& notAfter, kube::Timestamp now, std::int64_t criticalDays,
                        std::int64_t warningDays);

/// "Expired", "Critical expiry", "Expiring soon", "OK", "No expiry data".
std::string title(CertExpiryBand band);
/// "0–<c> days", "> <c> to ≤ <w> days" for critical and warning; otherwise the title's short form.
std::string shortLabel(CertExpiryBand band, std::int64_t criticalDays, std::int64_t warningDays);
/// "not expired, at most <c> days remaining", "more than <c> and at most <w> days remaining".
std::string legend(CertExpiryBand band, std::int64_t criticalDays, std::int64_t warningDays);

} // namespace dorvane::certificates
