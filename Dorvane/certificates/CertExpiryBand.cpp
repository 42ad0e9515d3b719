#include "Dorvane/certificates/CertExpiryBand.h"

#include <chrono>

namespace dorvane::certificates {

CertExpiryBand classify(const std::optional<kube::Timestamp>& notAfter, kube::Timestamp now, std::int64_t criticalDays,
                        std::int64_t warningDays)
{
    if (!notAfter)
        return CertExpiryBand::unknown;
    const double days = std::chrono::duration<double>(*notAfter - now).count() / 86400.0;
    if (days < 0)
        return CertExpiryBand::expired;
    if (days <= double(criticalDays))
        return CertExpiryBand::critical;
    if (days <= double(warningDays))
        return CertExpiryBand::warning;
    return CertExpiryBand::ok;
}

std::string title(CertExpiryBand band)
{
    switch (band) {
    case CertExpiryBand::expired: return "Expired";
    case CertExpiryBand::critical: return "Critical expiry";
    case CertExpiryBand::warning: return "Expiring soon";
    case CertExpiryBand::ok: return "OK";
    case CertExpiryBand::unknown: break;
    }
    return "No expiry data";
}

std::string shortLabel(CertExpiryBand band, std::int64_t criticalDays, std::int64_t warningDays)
{
    switch (band) {
    case CertExpiryBand::expired: return "Expired";
    case CertExpiryBand::critical: return "0\u2013" + std::to_string(criticalDays) + " days";
    case CertExpiryBand::warning:
        return "> " + std::to_string(criticalDays) + " to \u2264 " + std::to_string(warningDays) + " days";
    case CertExpiryBand::ok: return "OK";
    case CertExpiryBand::unknown: break;
    }
    return "No expiry data";
}

std::string legend(CertExpiryBand band, std::int64_t criticalDays, std::int64_t warningDays)
{
    switch (band) {
    case CertExpiryBand::critical: return "not expired, at most " + std::to_string(criticalDays) + " days remaining";
    case CertExpiryBand::warning:
        return "more than " + std::to_string(criticalDays) + " and at most " + std::to_string(warningDays) +
               " days remaining";
    default: break;
    }
    return shortLabel(band, criticalDays, warningDays);
}

} // namespace dorvane::certificates
