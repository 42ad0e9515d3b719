// Turns the fetched sources into the inventory's records: TLS Secrets, cert-manager Certificates not
// joined to one, then one record per CA-bundle owner (validating, mutating, APIServices, CRDs); joins
// Certificates to their Secrets and pods to the Secrets they mount, judges stale serving and bundle
// drift, and finds where each record's endpoint can be probed. Pure over its input.
#pragma once

#include "Dorvane/certificates/CertRecord.h"
#include "Dorvane/certificates/FetchedSources.h"

#include <vector>

namespace dorvane::certificates {

/// Texts of the drift findings.
namespace driftText {
inline constexpr const char* insecure =
    "insecureSkipTLSVerify is set \u2014 the API server doesn't verify this backend at all.";
inline constexpr const char* emptyBundle = "The caBundle is empty \u2014 the API server can't verify this backend.";
inline constexpr const char* noAnnotation = "No cainjector annotation \u2014 the serving certificate can't be resolved "
                                            "at rest. Probe the service to verify the chain.";
inline constexpr const char* secretUnreadable =
    "The serving Secret isn't readable with this role \u2014 probe the service to verify the chain.";
} // namespace driftText

/// "webhookBundle|validating|<name>" and "webhookBundle|mutating|<name>" for the webhook
/// configurations, so that two of one name stay apart; "<kind>|<name>" for the other bundles.
std::string bundleRecordID(const ParsedBundle& bundle);

/// Takes the sources, so that their chains and names move into the records.
std::vector<CertRecord> buildRecords(FetchedSources sources, const CertThresholds& thresholds);

} // namespace dorvane::certificates
