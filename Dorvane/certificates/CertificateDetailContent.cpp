#include "Dorvane/certificates/CertificateDetailContent.h"

#include "Dorvane/certificates/CertificateIdentity.h"
#include "Dorvane/certificates/CertificatePresentationRow.h"
#include "Dorvane/components/JoinedText.h"
#include "Dorvane/components/ShellWord.h"

#include <algorithm>

namespace dorvane::certificates {

using components::shellWord;
using components::StatusSeverity;
using components::SystemColor;
using Kind = CertRecord::Kind;

namespace {

const char* const decodeCertificate = " | base64 -d | openssl x509 -noout -subject -dates";

CertificateDetailContent::AuthorityRow authorityRow(const x509::Certificate& ca, const CertificateDetailContent::Inputs& in)
{
    const auto notAfter = validityEnd(ca);
    const auto grade = classify(notAfter, in.now, in.storedThresholds.criticalDays, in.storedThresholds.warningDays);
    CertificateDetailContent::AuthorityRow row;
    switch (grade) {
    case CertExpiryBand::expired:
    case CertExpiryBand::critical: row.symbol = "xmark.octagon.fill", row.color = SystemColor::red; break;
    case CertExpiryBand::warning: row.symbol = "exclamationmark.triangle.fill", row.color = SystemColor::orange; break;
    case CertExpiryBand::ok: row.symbol = "checkmark.circle.fill", row.color = SystemColor::green; break;
    case CertExpiryBand::unknown: row.symbol = "questionmark.circle.fill", row.color = SystemColor::gray; break;
    }
    row.subject = ca.subjectCommonName().value_or(ca.subjectText());
    row.expires = relativeExpiryText(notAfter, in.now);
    if (in.dateText)
        row.help = in.dateText(notAfter);
    return row;
}

std::string dateOf(const CertificateDetailContent::Inputs& in, kube::Timestamp time)
{
    return in.dateText ? in.dateText(time) : kube::formatIso8601(time);
}

} // namespace

std::string kindSymbol(Kind kind)
{
    switch (kind) {
    case Kind::tlsSecret: return "key.fill";
    case Kind::certManagerCR: return "arrow.triangle.2.circlepath";
    case Kind::webhookBundle: return "arrow.uturn.left.circle";
    case Kind::apiServiceBundle: return "server.rack";
    case Kind::crdConversionBundle: return "arrow.left.arrow.right";
    case Kind::kubeconfigClient: return "person.badge.key";
    case Kind::kubeconfigCA: return "building.columns";
    }
    return "key.fill";
}

FindingChip bandChip(CertExpiryBand band)
{
    switch (band) {
    case CertExpiryBand::expired: return {"Expired", StatusSeverity::error};
    case CertExpiryBand::critical: return {"Critical expiry", StatusSeverity::error};
    case CertExpiryBand::warning: return {"Expiring soon", StatusSeverity::warning};
    case CertExpiryBand::ok: return {"OK", StatusSeverity::ok};
    case CertExpiryBand::unknown: return {"No expiry data", StatusSeverity::unknown};
    }
    return {"No expiry data", StatusSeverity::unknown};
}

CertificateDetailContent CertificateDetailContent::of(const CertRecord& record, const Inputs& in)
{
    CertificateDetailContent content;
    content.symbol = kindSymbol(record.kind);
    content.name = record.name;
    content.sourceLabel = certificates::sourceLabel(record.kind);
    content.namespaceName = record.namespaceName;
    content.chip = bandChip(record.expiryBand(in.now));

    // Identity.
    if (record.subjectCN)
        content.identity.push_back({"Subject", *record.subjectCN, {}});
    if (record.issuerCN)
        content.identity.push_back({"Issuer", *record.issuerCN, {}});
    if (!record.sans.empty())
        content.identity.push_back({"SANs", components::joined(record.sans, ", "), {}});
    if (record.serialHex)
        content.identity.push_back({"Serial", *record.serialHex, {}});
    if (record.fingerprintSHA256)
        content.identity.push_back({"SHA-256", record.fingerprintSHA256->substr(0, 24) + "\u2026", *record.fingerprintSHA256});
    content.bundle = isBundleKind(record.kind);
    if (content.bundle) {
        for (const auto& ca : record.chain)
            content.authorities.push_back(authorityRow(ca, in));
        if (!record.webhookNames.empty())
            content.webhooksLine = "Webhooks: " + components::joined(record.webhookNames, ", ");
    } else if (record.chain.size() >= 2) {
        content.identity.push_back({"Chain", std::to_string(record.chain.size()) + " certificates (leaf first)", {}});
    }
    if (!record.leaf && record.cr)
        content.unreadableNote =
            "Certificate contents aren't readable with this role \u2014 the identity above comes from the cert-manager "
            "Certificate resource, and the wire probe can capture what's actually served.";

    // Validity.
    if (record.notBefore)
        content.validity.push_back({"Not before", dateOf(in, *record.notBefore), {}});
    if (record.notAfter) {
        content.validity.push_back({"Not after", dateOf(in, *record.notAfter), {}});
        content.validity.push_back({"Expires", relativeExpiryText(record.notAfter, in.now), {}});
    }
    if (record.cr) {
        const auto& cr = *record.cr;
        CertManagerBlock block;
        if (cr.ready)
            block.ready = *cr.ready ? FindingChip{"Ready", StatusSeverity::ok} : FindingChip{"Not Ready", StatusSeverity::warning};
        if (cr.readyMessage && cr.ready != true)
            block.message = cr.readyMessage;
        if (cr.renewalTime)
            block.rows.push_back({"Renews", dateOf(in, *cr.renewalTime), {}});
        if (cr.revision)
            block.rows.push_back({"Revision", std::to_string(*cr.revision), {}});
        if (cr.issuer)
            block.rows.push_back({"Issuer ref", *cr.issuer, {}});
        if (record.crSecretMismatch)
            block.mismatchNote = "The Secret's leaf and the Certificate's status disagree about expiry \u2014 a renewal may "
                                 "be stuck half-way. The wire probe shows which one the workload actually serves.";
        content.certManager = std::move(block);
    }

    // Consumers.
    bool anyPredates = false;
    for (const auto& consumer : record.consumers) {
        Consumer row;
        row.title = consumer.namespaceName + "/" + consumer.pod;
        row.namespaceName = consumer.namespaceName;
        row.pod = consumer.pod;
        row.reloader = consumer.hasReloaderAnnotation;
        std::vector<std::string> spoken{"Pod " + consumer.pod + " in " + consumer.namespaceName};
        if (consumer.predatesCert) {
            anyPredates = true;
            row.staleChip = consumer.subPath ? FindingChip{"frozen \u2014 subPath", StatusSeverity::error}
                                             : FindingChip{"predates cert", StatusSeverity::warning};
            spoken.push_back(consumer.subPath ? "mounts via subPath and provably serves a stale certificate"
                                              : "started before this certificate was issued");
        }
        if (consumer.hasReloaderAnnotation)
            spoken.push_back("has Reloader annotations");
        row.accessibilityText = components::joined(spoken, ", ");
        content.consumers.push_back(std::move(row));
    }
    if (anyPredates)
        content.predatesNote = "A pod that started before its certificate was issued is serving the old copy from memory "
                               "\u2014 restarting it picks up the renewal. subPath mounts never receive updates at all "
                               "(kubernetes#50345).";
    if (record.consumersLackReloader())
        content.reloaderNote =
            "No consumer carries Reloader annotations \u2014 nothing restarts these workloads when the Secret renews.";

    // Verification.
    using Drift = CertRecord::DriftState::Case;
    switch (record.drift.kind) {
    case Drift::verified: content.drift = DriftLine{"checkmark.circle.fill", SystemColor::green, record.drift.text, false}; break;
    case Drift::drifted: content.drift = DriftLine{"xmark.octagon.fill", SystemColor::red, record.drift.text, false}; break;
    case Drift::unverified:
        content.drift = DriftLine{"questionmark.circle", SystemColor::secondary, record.drift.text, true};
        break;
    case Drift::notApplicable: break;
    }
    if (record.probeTarget) {
        const auto& target = *record.probeTarget;
        ProbeBlock probe;
        probe.targetLine = "svc/" + target.service + "." + target.namespaceName + ":" + std::to_string(target.port) +
                           " \u00b7 SNI " + target.sni;
        probe.denied = in.portForwardAllowed == false;
        probe.probing = in.probing;
        probe.enabled = !probe.denied && !probe.probing;
        probe.help = probe.denied
                         ? "Your role can't port-forward in " + target.namespaceName +
                               " \u2014 Dorvane's WebSocket dial needs get on pods/portforward (kubectl's SPDY needs "
                               "create; the grants differ)."
                         : "Port-forward to the service, TLS-handshake it, and read the certificate it actually serves";
        probe.attempt = in.attempt;
        content.probe = std::move(probe);
    } else if (record.kind == Kind::tlsSecret || record.kind == Kind::certManagerCR) {
        content.noTargetNote = "No service is auto-resolvable for this certificate \u2014 use \"Probe endpoint\" in the "
                               "toolbar against the workload's reachable address to compare what's served.";
    }

    content.kubectl = kubectlEquivalents(record, in.context);
    return content;
}

std::vector<std::string> CertificateDetailContent::kubectlEquivalents(const CertRecord& record,
                                                                      const std::optional<std::string>& context)
{
    const std::string name = shellWord(record.name);
    const std::string ns = shellWord(record.namespaceName.value_or("default"));
    switch (record.kind) {
    case Kind::tlsSecret:
        return {"kubectl get secret " + name + " -n " + ns +
                " -o jsonpath='{.data.tls\\.crt}' | base64 -d | openssl x509 -noout -subject -dates -fingerprint -sha256"};
    case Kind::certManagerCR: return {"kubectl get certificate " + name + " -n " + ns + " -o yaml"};
    case Kind::webhookBundle: {
        const std::string resource = record.webhookConfigurationType == "mutating" ? "mutatingwebhookconfiguration"
                                                                                   : "validatingwebhookconfiguration";
        // Every webhook's bundle, one per line, as the record's chain gathers them.
        return {"kubectl get " + resource + " " + name +
                " -o jsonpath='{range .webhooks[*]}{.clientConfig.caBundle}{\"\\n\"}{end}' | while read -r bundle; do "
                "[ -z \"$bundle\" ] || printf '%s' \"$bundle\"" +
                decodeCertificate + "; done"};
    }
    case Kind::apiServiceBundle:
        return {"kubectl get apiservice " + name + " -o jsonpath='{.spec.caBundle}'" + decodeCertificate};
    case Kind::crdConversionBundle:
        return {"kubectl get crd " + name + " -o jsonpath='{.spec.conversion.webhook.clientConfig.caBundle}'" +
                decodeCertificate};
    case Kind::kubeconfigClient:
    case Kind::kubeconfigCA: {
        const std::string view =
            "kubectl config view --raw --minify" + (context ? " --context " + shellWord(*context) : std::string());
        const char* field = record.kind == Kind::kubeconfigClient ? "{.users[0].user.client-certificate-data}"
                                                                  : "{.clusters[0].cluster.certificate-authority-data}";
        return {view + " -o jsonpath='" + field + "'" + decodeCertificate};
    }
    }
    return {};
}

} // namespace dorvane::certificates
