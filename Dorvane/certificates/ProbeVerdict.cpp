#include "Dorvane/certificates/ProbeVerdict.h"

#include "Dorvane/certificates/CertificateIdentity.h"
#include "Platform/x509/ChainVerification.h"

#include <cstdio>
#include <ctime>
#include <span>

namespace dorvane::certificates {

namespace {

using Verdict = CertProbeAttempt::Verdict;

kube::Timestamp asTimestamp(std::chrono::system_clock::time_point time)
{
    return std::chrono::time_point_cast<kube::Timestamp::duration>(time);
}

} // namespace

std::string probeDateText(kube::Timestamp time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(time));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d UTC", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min);
    return text;
}

CertProbeAttempt failedProbeAttempt(std::string errorMessage, std::chrono::system_clock::time_point at)
{
    CertProbeAttempt attempt;
    attempt.capturedAt = asTimestamp(at);
    attempt.errorMessage = std::move(errorMessage);
    return attempt;
}

CertProbeAttempt certProbeVerdict(const CertRecord* record, const std::vector<x509::Certificate>& servedChain,
                                  std::chrono::system_clock::time_point capturedAt)
{
    CertProbeAttempt attempt;
    attempt.capturedAt = asTimestamp(capturedAt);
    attempt.servedChainCount = static_cast<std::int64_t>(servedChain.size());
    if (servedChain.empty())
        return attempt;
    const auto& leaf = servedChain.front();
    attempt.servedSubjectCN = leaf.subjectCommonName();
    attempt.servedIssuerCN = leaf.issuerCommonName();
    attempt.servedFingerprint = sha256Fingerprint(leaf);
    attempt.servedNotBefore = validityStart(leaf);
    attempt.servedNotAfter = validityEnd(leaf);
    if (!record)
        return attempt;

    if (isBundleKind(record->kind)) {
        if (record->chain.empty())
            return attempt;
        // The dates play no part: an expired leaf that chains is graded by its expiry, not called drift.
        const std::span<const x509::Certificate> intermediates(servedChain.data() + 1, servedChain.size() - 1);
        if (x509::chainsToAnchor(leaf, intermediates, record->chain))
            attempt.verdict = {Verdict::Case::bundleVerified, {}};
        else
            attempt.verdict = {Verdict::Case::bundleDrift,
                               "The served certificate does not chain to any CA in the caBundle \u2014 the API server "
                               "will reject this backend."};
        return attempt;
    }
    if (record->fingerprintSHA256) {
        if (attempt.servedFingerprint == record->fingerprintSHA256)
            attempt.verdict = {Verdict::Case::matchesSecret, {}};
        else
            attempt.verdict = {Verdict::Case::staleServing,
                               "The served leaf differs from the Secret's \u2014 the workload is serving a certificate "
                               "that is no longer at rest. Restart it to pick up the renewal."};
        return attempt;
    }
    if (record->cr && record->cr->notAfter) {
        const auto served = *attempt.servedNotAfter;
        const auto current = *record->cr->notAfter;
        const auto apart = served > current ? served - current : current - served;
        if (apart < std::chrono::seconds(120))
            attempt.verdict = {Verdict::Case::matchesCR, {}};
        else
            attempt.verdict = {Verdict::Case::staleServing,
                               "The served certificate expires " + probeDateText(served) +
                                   " but cert-manager's current certificate expires " + probeDateText(current) +
                                   " \u2014 renewed but not reloaded."};
    }
    return attempt;
}

} // namespace dorvane::certificates
