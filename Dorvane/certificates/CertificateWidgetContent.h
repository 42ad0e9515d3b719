// The texts and styles of the inventory's small views: a source's coverage chip, a row's finding
// chips, a probe attempt's result, the relative expiry text, and the manual probe form's input.
#pragma once

#include "Dorvane/certificates/CertProbeAttempt.h"
#include "Dorvane/certificates/CertRecord.h"
#include "Dorvane/certificates/CertSourceCoverage.h"
#include "Dorvane/components/StatusSeverity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::certificates {

/// "<1 min" under a minute, whole minutes " min" under an hour, hours " h" under two days, else days " d".
std::string compactDurationText(std::int64_t seconds);
/// "—" without a time, "now" at `now`, "in <duration>" ahead, "<duration> ago" behind.
std::string relativeExpiryText(const std::optional<kube::Timestamp>& notAfter, kube::Timestamp now);

struct CoverageChipContent {
    std::string symbol;
    std::string text;
    std::string help;
    components::SystemColor iconColor = components::SystemColor::secondary;
    components::SystemColor textColor = components::SystemColor::secondary;

    /// "<label>: <help>".
    std::string accessibilityText(const CertSourceCoverage& source) const { return source.label + ": " + help; }
    static CoverageChipContent of(const CertSourceCoverage& source);
};

struct FindingChip {
    std::string text;
    components::StatusSeverity severity = components::StatusSeverity::warning;
    bool operator==(const FindingChip&) const = default;
};

/// Stale, drift, not Ready, CR ≠ Secret, no reload and verify off, each when it holds.
std::vector<FindingChip> findingChips(const CertRecord& record, const CertProbeAttempt* attempt);

struct ProbeResultContent {
    struct Row {
        std::string key;
        std::string value;
    };
    /// Shown alone when the attempt failed.
    std::optional<std::string> error;
    FindingChip verdict;
    std::optional<std::string> explanation; // stale serving and drift
    std::vector<Row> rows;                  // served subject, issuer, expiry and fingerprint, when known
    /// "Captured <time> · <n> certificate(s) in chain".
    std::string footer;

    /// `dateText` writes an expiry; `timeText` the capture's time of day with seconds.
    template <typename DateText, typename TimeText>
    static ProbeResultContent of(const CertProbeAttempt& attempt, DateText dateText, TimeText timeText);
};

/// The form's port text as a decimal integer with an optional sign and nothing else; 443 otherwise.
std::int64_t manualProbePort(std::string_view text);
/// The host without spaces and tabs around it.
std::string manualProbeHost(std::string_view text);
/// The server name as typed; none when empty.
std::optional<std::string> manualProbeServerName(std::string_view text);

inline constexpr const char* manualProbeIntro =
    "TLS-handshake the endpoint and read the certificate it actually serves \u2014 works on NodePorts, Ingresses, and "
    "anything else reachable from this computer.";

// Defined here so the widget passes its locale's date writers without the core knowing them.
template <typename DateText, typename TimeText>
ProbeResultContent ProbeResultContent::of(const CertProbeAttempt& attempt, DateText dateText, TimeText timeText)
{
    ProbeResultContent content;
    if (attempt.errorMessage) {
        content.error = attempt.errorMessage;
        return content;
    }
    using Case = CertProbeAttempt::Verdict::Case;
    using components::StatusSeverity;
    switch (attempt.verdict.kind) {
    case Case::matchesSecret: content.verdict = {"matches the Secret", StatusSeverity::ok}; break;
    case Case::matchesCR: content.verdict = {"matches cert-manager's current cert", StatusSeverity::ok}; break;
    case Case::bundleVerified: content.verdict = {"chains to the caBundle", StatusSeverity::ok}; break;
    case Case::informational: content.verdict = {"captured", StatusSeverity::inactive}; break;
    case Case::staleServing:
        content.verdict = {"STALE \u2014 renewed but not reloaded", StatusSeverity::error};
        content.explanation = attempt.verdict.text;
        break;
    case Case::bundleDrift:
        content.verdict = {"DRIFT \u2014 bundle can't verify this", StatusSeverity::error};
        content.explanation = attempt.verdict.text;
        break;
    }
    if (attempt.servedSubjectCN)
        content.rows.push_back({"Served subject", *attempt.servedSubjectCN});
    if (attempt.servedIssuerCN)
        content.rows.push_back({"Served issuer", *attempt.servedIssuerCN});
    if (attempt.servedNotAfter)
        content.rows.push_back({"Served expiry", dateText(*attempt.servedNotAfter)});
    if (attempt.servedFingerprint)
        content.rows.push_back({"SHA-256", attempt.servedFingerprint->substr(0, 16) + "\u2026"});
    content.footer = "Captured " + timeText(attempt.capturedAt) + " \u00b7 " + std::to_string(attempt.servedChainCount) +
                     (attempt.servedChainCount == 1 ? " certificate" : " certificates") + " in chain";
    return content;
}

} // namespace dorvane::certificates
