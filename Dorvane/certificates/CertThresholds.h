// The two expiry thresholds in whole days, and their stored values in the user defaults.
#pragma once

#include <cstdint>

namespace dorvane {
class UserDefaults;
}

namespace dorvane::certificates {

struct CertThresholds {
    std::int64_t criticalDays = 7;
    std::int64_t warningDays = 28;

    static constexpr const char* criticalKey = "dorvane.certCriticalDays";
    static constexpr const char* warningKey = "dorvane.certWarningDays";

    /// The stored value: a whole number as it stands (negative and zero too), anything else (a
    /// missing key, a text, a fraction) the default 7 or 28. Read at each call.
    static std::int64_t storedCriticalDays(const UserDefaults& defaults);
    static std::int64_t storedWarningDays(const UserDefaults& defaults);
    /// critical = max(0, c), warning = max(critical, w).
    static CertThresholds clamped(std::int64_t critical, std::int64_t warning);
    /// The stored pair, clamped; the defaults without a store.
    static CertThresholds stored(const UserDefaults* defaults);

    bool operator==(const CertThresholds&) const = default;
};

} // namespace dorvane::certificates
