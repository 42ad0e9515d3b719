// What the source readers make of one list item: the compact records that record building joins.
#pragma once

#include "Dorvane/certificates/CertRecord.h"
#include "Platform/kube/Iso8601.h"
#include "Platform/x509/Certificate.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dorvane::certificates {

/// A TLS Secret whose "tls.crt" holds at least one certificate.
struct ParsedSecretCert {
    std::string namespaceName;
    std::string name;
    std::vector<x509::Certificate> chain; // never empty

    bool operator==(const ParsedSecretCert&) const = default;
};

/// A TLS Secret that has a name and namespace but no readable certificate in "tls.crt".
struct UnreadableSecret {
    std::string namespaceName;
    std::string name;
    std::string reason;

    bool operator==(const UnreadableSecret&) const = default;
};

/// A cert-manager Certificate with a name and a namespace.
struct ParsedCR {
    std::string namespaceName;
    std::string name;
    std::optional<std::string> secretName;
    std::vector<std::string> dnsNames;
    std::optional<std::string> issuer;
    std::optional<bool> ready;
    std::optional<std::string> readyMessage;
    std::optional<kube::Timestamp> notBefore;
    std::optional<kube::Timestamp> notAfter;
    std::optional<kube::Timestamp> renewalTime;
    std::optional<std::int64_t> revision;

    bool operator==(const ParsedCR&) const = default;
};

/// One owner of CA bundles: a webhook configuration, an APIService with a Service, a CRD with a
/// conversion webhook.
struct ParsedBundle {
    CertRecord::Kind kind = CertRecord::Kind::webhookBundle;
    /// For webhook configurations, "validating" or "mutating": it tells same-name records apart.
    std::string configurationType;
    std::string ownerName;
    std::vector<std::string> webhookNames;
    std::vector<x509::Certificate> cas; // repeats removed
    std::optional<CertRecord::ProbeTarget> service;
    std::optional<std::string> injectAnnotation;
    bool insecure = false;

    bool operator==(const ParsedBundle&) const = default;
};

/// A pod that mounts at least one Secret.
struct PodMount {
    std::string namespaceName;
    std::string pod;
    std::map<std::string, std::string> labels;
    std::optional<kube::Timestamp> startTime;
    std::set<std::string> secretNames; // never empty
    std::set<std::string> subPathSecrets;
    bool hasReloaderAnnotation = false;

    bool operator==(const PodMount&) const = default;
};

/// A Service with a name and a namespace, with its TCP ports.
struct ParsedService {
    struct Port {
        std::optional<std::string> name;
        std::int64_t port = 0;

        bool operator==(const Port&) const = default;
    };
    std::string namespaceName;
    std::string name;
    std::map<std::string, std::string> selector;
    std::vector<Port> ports;

    bool operator==(const ParsedService&) const = default;
};

} // namespace dorvane::certificates
