// What a captured chain says about a record: the served leaf's facts and the verdict against what the
// record holds at rest (its Secret's leaf, cert-manager's current certificate, or its bundle's CAs).
#pragma once

#include "Dorvane/certificates/CertProbeAttempt.h"
#include "Dorvane/certificates/CertRecord.h"

#include <chrono>
#include <string>
#include <vector>

namespace dorvane::certificates {

/// Served leaf first; no record for a manual probe, whose verdict is always informational.
CertProbeAttempt certProbeVerdict(const CertRecord* record, const std::vector<x509::Certificate>& servedChain,
                                  std::chrono::system_clock::time_point capturedAt);

/// A probe that ended without a chain: its error's description and nothing served.
CertProbeAttempt failedProbeAttempt(std::string errorMessage, std::chrono::system_clock::time_point at);

/// A moment in the probe's texts: "2026-12-18 04:05 UTC".
std::string probeDateText(kube::Timestamp time);

} // namespace dorvane::certificates
