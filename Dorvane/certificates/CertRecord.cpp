#include "Dorvane/certificates/CertRecord.h"

#include "Dorvane/certificates/CertificateIdentity.h"

#include <algorithm>
#include <array>

namespace dorvane::certificates {
namespace {

constexpr std::array<const char*, 7> certRecordKindNames{"tlsSecret",        "certManagerCR",       "webhookBundle",
                                               "apiServiceBundle", "crdConversionBundle", "kubeconfigClient",
                                               "kubeconfigCA"};

} // namespace

bool consumerPrecedes(const CertConsumer& a, const CertConsumer& b)
{
    if (a.predatesCert != b.predatesCert)
        return a.predatesCert;
    return a.id() < b.id();
}

bool CertRecord::consumersLackReloader() const
{
    return !consumers.empty() &&
           std::none_of(consumers.begin(), consumers.end(), [](const CertConsumer& c) { return c.hasReloaderAnnotation; });
}

void CertRecord::describe(const x509::Certificate& certificate)
{
    subjectCN = certificate.subjectCommonName();
    issuerCN = certificate.issuerCommonName();
    sans = sanEntries(certificate);
    serialHex = certificates::serialHex(certificate);
    fingerprintSHA256 = sha256Fingerprint(certificate);
    notBefore = validityStart(certificate);
    notAfter = validityEnd(certificate);
}

std::string rawValue(CertRecord::Kind kind) { return certRecordKindNames[std::size_t(kind)]; }

std::optional<CertRecord::Kind> kindFromRawValue(std::string_view text)
{
    for (std::size_t i = 0; i < certRecordKindNames.size(); ++i)
        if (text == certRecordKindNames[i])
            return CertRecord::Kind(i);
    return std::nullopt;
}

bool isBundleKind(CertRecord::Kind kind)
{
    return kind == CertRecord::Kind::webhookBundle || kind == CertRecord::Kind::apiServiceBundle ||
           kind == CertRecord::Kind::crdConversionBundle;
}

CertRecord::DriftState verifiedDrift(std::string text) { return {CertRecord::DriftState::Case::verified, std::move(text)}; }
CertRecord::DriftState driftedDrift(std::string text) { return {CertRecord::DriftState::Case::drifted, std::move(text)}; }
CertRecord::DriftState unverifiedDrift(std::string text)
{
    return {CertRecord::DriftState::Case::unverified, std::move(text)};
}

} // namespace dorvane::certificates
