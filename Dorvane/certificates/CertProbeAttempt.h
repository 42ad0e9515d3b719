// The outcome of one TLS probe of a record's serving endpoint (the probe itself comes later); the
// summary counts its verdict.
#pragma once

#include "Platform/kube/Iso8601.h"

#include <cstdint>
#include <optional>
#include <string>

namespace dorvane::certificates {

struct CertProbeAttempt {
    struct Verdict {
        enum class Case { staleServing, bundleDrift, matchesSecret, matchesCR, bundleVerified, informational };
        Case kind = Case::informational;
        std::string text; // staleServing and bundleDrift
        bool operator==(const Verdict&) const = default;
    };

    kube::Timestamp capturedAt;
    std::optional<std::string> servedSubjectCN;
    std::optional<std::string> servedIssuerCN;
    std::optional<std::string> servedFingerprint;
    std::optional<kube::Timestamp> servedNotBefore;
    std::optional<kube::Timestamp> servedNotAfter;
    std::int64_t servedChainCount = 0;
    Verdict verdict;
    std::optional<std::string> errorMessage;

    bool operator==(const CertProbeAttempt&) const = default;
};

} // namespace dorvane::certificates
