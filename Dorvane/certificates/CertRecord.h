// One certificate the inventory found (or one CA bundle's owner), with its identity, its joins and
// its findings. A plain value.
#pragma once

#include "Dorvane/certificates/CertExpiryBand.h"
#include "Dorvane/certificates/CertThresholds.h"
#include "Platform/kube/Iso8601.h"
#include "Platform/x509/Certificate.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::certificates {

/// One pod that mounts the Secret of a record.
struct CertConsumer {
    std::string namespaceName;
    std::string pod;
    std::optional<kube::Timestamp> startTime;
    bool subPath = false; // mounted through a subPath, which never receives updates
    bool hasReloaderAnnotation = false;
    bool predatesCert = false;

    /// "<namespace>/<pod>".
    std::string id() const { return namespaceName + "/" + pod; }
};

/// Predating consumers first, then by "<namespace>/<pod>".
bool consumerPrecedes(const CertConsumer& a, const CertConsumer& b);

struct CertRecord {
    enum class Kind { tlsSecret, certManagerCR, webhookBundle, apiServiceBundle, crdConversionBundle, kubeconfigClient, kubeconfigCA };

    struct CRInfo {
        std::string name;
        std::optional<bool> ready;
        std::optional<std::string> readyMessage;
        std::optional<kube::Timestamp> notBefore;
        std::optional<kube::Timestamp> notAfter;
        std::optional<kube::Timestamp> renewalTime;
        std::optional<std::int64_t> revision;
        std::optional<std::string> issuer;
    };

    struct ProbeTarget {
        std::string namespaceName;
        std::string service;
        std::int64_t port = 443;
        std::optional<std::string> portName;
        std::string sni;
        bool operator==(const ProbeTarget&) const = default;
    };

    struct DriftState {
        enum class Case { notApplicable, verified, drifted, unverified };
        Case kind = Case::notApplicable;
        std::string text;
        bool operator==(const DriftState&) const = default;
    };

    struct StaleState {
        bool suspect = false;
        std::int64_t stalePods = 0;
        bool provable = false;
        bool operator==(const StaleState&) const = default;
    };

    std::string id;
    Kind kind = Kind::tlsSecret;
    std::string name;
    std::optional<std::string> namespaceName;
    std::optional<x509::Certificate> leaf;
    std::vector<x509::Certificate> chain;
    std::optional<std::string> subjectCN;
    std::optional<std::string> issuerCN;
    std::vector<std::string> sans;
    std::optional<std::string> serialHex;
    std::optional<std::string> fingerprintSHA256;
    std::optional<kube::Timestamp> notBefore;
    std::optional<kube::Timestamp> notAfter;
    std::optional<CRInfo> cr;
    bool crSecretMismatch = false;
    std::optional<std::string> secretName;
    std::vector<std::string> webhookNames;
    /// "validating" or "mutating" for a webhook bundle: which configuration owns it.
    std::string webhookConfigurationType;
    bool insecureSkipTLSVerify = false;
    DriftState drift;
    std::optional<ProbeTarget> probeTarget;
    std::vector<CertConsumer> consumers;
    StaleState stale;
    CertThresholds thresholds;
    /// Why a TLS Secret's "tls.crt" gave no certificate; such a Secret is a record of its own, with
    /// no expiry, rather than missing from the inventory.
    std::optional<std::string> unreadable;

    CertExpiryBand expiryBand(kube::Timestamp now) const
    {
        return classify(notAfter, now, thresholds.criticalDays, thresholds.warningDays);
    }
    /// Consumers, none of them with a reloader annotation.
    bool consumersLackReloader() const;
    /// Fills the identity fields from `certificate` (names, alternative names, serial, fingerprint,
    /// validity).
    void describe(const x509::Certificate& certificate);
};

/// "tlsSecret", "certManagerCR", …: each kind's own name.
std::string rawValue(CertRecord::Kind kind);
std::optional<CertRecord::Kind> kindFromRawValue(std::string_view text);
bool isBundleKind(CertRecord::Kind kind);

CertRecord::DriftState verifiedDrift(std::string text);
CertRecord::DriftState driftedDrift(std::string text);
CertRecord::DriftState unverifiedDrift(std::string text);

} // namespace dorvane::certificates
