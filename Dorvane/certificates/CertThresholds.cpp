#include "Dorvane/certificates/CertThresholds.h"

#include "Platform/defaults/UserDefaults.h"

#include <algorithm>

namespace dorvane::certificates {

std::int64_t CertThresholds::storedCriticalDays(const UserDefaults& defaults)
{
    return defaults.integerValue(criticalKey, 7);
}

std::int64_t CertThresholds::storedWarningDays(const UserDefaults& defaults)
{
    return defaults.integerValue(warningKey, 28);
}

CertThresholds CertThresholds::clamped(std::int64_t critical, std::int64_t warning)
{
    const auto c = std::max<std::int64_t>(0, critical);
    return {c, std::max(c, warning)};
}

CertThresholds CertThresholds::stored(const UserDefaults* defaults)
{
    if (!defaults)
        return {};
    return clamped(storedCriticalDays(*defaults), storedWarningDays(*defaults));
}

} // namespace dorvane::certificates
