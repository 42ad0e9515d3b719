// Everything the certificate detail shows of one record, worked out from the record, the reference
// instant (the last scan's) and what the session says: the header and its chip, the Identity,
// Validity, Consumers and Verification cards, and the command lines that read the same
// certificate with kubectl.
#pragma once

#include "Dorvane/certificates/CertProbeAttempt.h"
#include "Dorvane/certificates/CertRecord.h"
#include "Dorvane/certificates/CertificateWidgetContent.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::certificates {

struct CertificateDetailContent {
    using DateText = std::function<std::string(kube::Timestamp)>;

    struct Row {
        std::string key;
        std::string value;
        std::optional<std::string> help;
    };
    /// One CA of a bundle, graded by the stored thresholds.
    struct AuthorityRow {
        std::string symbol;
        components::SystemColor color = components::SystemColor::gray;
        std::string subject;
        std::string expires;
        std::optional<std::string> help; // the not-after time
    };
    struct CertManagerBlock {
        std::optional<FindingChip> ready;
        std::optional<std::string> message;
        std::vector<Row> rows;
        std::optional<std::string> mismatchNote;
    };
    struct Consumer {
        std::string title; // "<namespace>/<pod>"
        std::string namespaceName;
        std::string pod;
        std::optional<FindingChip> staleChip;
        bool reloader = false;
        std::string accessibilityText;
    };
    struct DriftLine {
        std::string symbol;
        components::SystemColor color = components::SystemColor::secondary;
        std::string text;
        bool secondaryText = false;
    };
    struct ProbeBlock {
        std::string targetLine; // "svc/<service>.<namespace>:<port> · SNI <sni>"
        bool denied = false;
        bool probing = false;
        bool enabled = true;
        std::string help;
        std::optional<CertProbeAttempt> attempt;
    };

    std::string symbol;
    std::string name;
    std::string sourceLabel;
    std::optional<std::string> namespaceName;
    FindingChip chip;

    std::vector<Row> identity;
    bool bundle = false;
    std::vector<AuthorityRow> authorities;
    std::optional<std::string> webhooksLine;
    std::optional<std::string> unreadableNote;

    std::vector<Row> validity;
    std::optional<CertManagerBlock> certManager;

    std::vector<Consumer> consumers;
    std::optional<std::string> predatesNote;
    std::optional<std::string> reloaderNote;

    std::optional<DriftLine> drift;
    std::optional<ProbeBlock> probe;
    std::optional<std::string> noTargetNote;

    std::vector<std::string> kubectl;

    static constexpr const char* nothingSelectedTitle = "Nothing selected";
    static constexpr const char* nothingSelectedSymbol = "checkmark.seal";
    static constexpr const char* nothingSelectedText =
        "Select a certificate to see its identity, consumers, and verification \u2014 and to probe what's actually "
        "served on the wire.";

    struct Inputs {
        kube::Timestamp now;                 // the last scan's time, else the current time
        CertThresholds storedThresholds;     // clamped, read afresh for the CA rows
        std::optional<bool> portForwardAllowed; // in the target's namespace; only a no disables
        bool probing = false;
        std::optional<CertProbeAttempt> attempt;
        std::optional<std::string> context; // the session's kubeconfig context
        DateText dateText;                   // abbreviated date with short time
    };
    static CertificateDetailContent of(const CertRecord& record, const Inputs& inputs);

    /// The command lines that read the record's certificate by hand; every word from the cluster
    /// or the kubeconfig shell-quoted.
    static std::vector<std::string> kubectlEquivalents(const CertRecord& record,
                                                       const std::optional<std::string>& context);
};

/// The kind's symbol: "key.fill", "arrow.triangle.2.circlepath", …
std::string kindSymbol(CertRecord::Kind kind);
/// The header chip of a band: "Expired", "Critical expiry", "Expiring soon", "OK", "No expiry data".
FindingChip bandChip(CertExpiryBand band);

} // namespace dorvane::certificates
