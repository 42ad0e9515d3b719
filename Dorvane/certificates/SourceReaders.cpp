#include "Dorvane/certificates/SourceReaders.h"

#include "Dorvane/certificates/CertificateIdentity.h"

namespace dorvane::certificates {
namespace {

constexpr const char* injectAnnotationName = "cert-manager.io/inject-ca-from";

std::optional<CertRecord::ProbeTarget> referenceProbeTarget(const std::optional<wire::ServiceReference>& reference)
{
    if (!reference || !reference->namespaceName || !reference->name)
        return std::nullopt;
    return CertRecord::ProbeTarget{*reference->namespaceName, *reference->name, reference->port.value_or(443),
                                   std::nullopt, *reference->name + "." + *reference->namespaceName + ".svc"};
}

std::optional<std::string> annotationValue(const std::optional<std::map<std::string, std::string>>& annotations,
                                      const std::string& key)
{
    if (!annotations)
        return std::nullopt;
    const auto found = annotations->find(key);
    return found == annotations->end() ? std::nullopt : std::optional(found->second);
}

std::vector<x509::Certificate> bundleCertificates(const std::optional<std::string>& bundle, CertificateParseCache* parsed)
{
    return bundle ? parseCertificateBundle(*bundle, parsed) : std::vector<x509::Certificate>{};
}

} // namespace

std::optional<std::variant<ParsedSecretCert, UnreadableSecret>> readSecret(const TLSSecretList::Item& item,
                                                                           CertificateParseCache* parsed)
{
    if (!item.metadata || !item.metadata->name || !item.metadata->namespaceName)
        return std::nullopt;
    const auto& ns = *item.metadata->namespaceName;
    const auto& name = *item.metadata->name;
    if (!item.tlsCrt)
        return UnreadableSecret{ns, name, "The Secret has no \"tls.crt\" entry."};
    auto chain = parseCertificateBundle(*item.tlsCrt, parsed);
    if (chain.empty())
        return UnreadableSecret{ns, name, "\"tls.crt\" holds no readable certificate."};
    return ParsedSecretCert{ns, name, std::move(chain)};
}

std::optional<ParsedCR> parseCR(const CertCRList::Item& item)
{
    if (!item.metadata || !item.metadata->name || !item.metadata->namespaceName)
        return std::nullopt;
    ParsedCR cr;
    cr.namespaceName = *item.metadata->namespaceName;
    cr.name = *item.metadata->name;
    if (item.spec) {
        cr.secretName = item.spec->secretName;
        cr.dnsNames = item.spec->dnsNames.value_or(std::vector<std::string>{});
        cr.issuer = item.spec->issuerRef ? item.spec->issuerRef->name : std::nullopt;
    }
    if (item.status) {
        if (item.status->conditions)
            for (const auto& condition : *item.status->conditions)
                if (condition.type == "Ready") {
                    cr.ready = condition.status == "True";
                    cr.readyMessage = condition.message;
                    break;
                }
        cr.notBefore = item.status->notBefore;
        cr.notAfter = item.status->notAfter;
        cr.renewalTime = item.status->renewalTime;
        cr.revision = item.status->revision;
    }
    return cr;
}

std::optional<ParsedBundle> parseWebhookBundle(const WebhookConfigList::Item& item, const std::string& configurationType,
                                               CertificateParseCache* parsed)
{
    if (!item.metadata || !item.metadata->name)
        return std::nullopt;
    ParsedBundle bundle;
    bundle.kind = CertRecord::Kind::webhookBundle;
    bundle.configurationType = configurationType;
    bundle.ownerName = *item.metadata->name;
    std::vector<x509::Certificate> cas;
    if (item.webhooks)
        for (const auto& webhook : *item.webhooks) {
            if (webhook.name)
                bundle.webhookNames.push_back(*webhook.name);
            if (!webhook.clientConfig)
                continue;
            for (auto& certificate : bundleCertificates(webhook.clientConfig->caBundle, parsed))
                cas.push_back(std::move(certificate));
            if (!bundle.service)
                bundle.service = referenceProbeTarget(webhook.clientConfig->service);
        }
    bundle.cas = uniqueCertificates(std::move(cas));
    if (!bundle.service && bundle.cas.empty())
        return std::nullopt;
    bundle.injectAnnotation = annotationValue(item.metadata->annotations, injectAnnotationName);
    return bundle;
}

std::optional<ParsedBundle> parseAPIServiceBundle(const APIServiceList::Item& item, CertificateParseCache* parsed)
{
    if (!item.metadata || !item.metadata->name || !item.spec)
        return std::nullopt;
    auto service = referenceProbeTarget(item.spec->service);
    if (!service)
        return std::nullopt;
    ParsedBundle bundle;
    bundle.kind = CertRecord::Kind::apiServiceBundle;
    bundle.ownerName = *item.metadata->name;
    bundle.cas = uniqueCertificates(bundleCertificates(item.spec->caBundle, parsed));
    bundle.service = std::move(service);
    bundle.injectAnnotation = annotationValue(item.metadata->annotations, injectAnnotationName);
    bundle.insecure = item.spec->insecureSkipTLSVerify.value_or(false);
    return bundle;
}

std::optional<ParsedBundle> parseCRDBundle(const CRDList::Item& item, CertificateParseCache* parsed)
{
    if (!item.metadata || !item.metadata->name || !item.conversion || item.conversion->strategy != "Webhook" ||
        !item.conversion->webhook || !item.conversion->webhook->clientConfig)
        return std::nullopt;
    const auto& config = *item.conversion->webhook->clientConfig;
    ParsedBundle bundle;
    bundle.kind = CertRecord::Kind::crdConversionBundle;
    bundle.ownerName = *item.metadata->name;
    bundle.cas = uniqueCertificates(bundleCertificates(config.caBundle, parsed));
    bundle.service = referenceProbeTarget(config.service);
    bundle.injectAnnotation = annotationValue(item.metadata->annotations, injectAnnotationName);
    return bundle;
}

std::optional<PodMount> parsePodMount(const CertPodList::Item& item)
{
    if (!item.metadata || !item.metadata->name || !item.metadata->namespaceName || !item.spec)
        return std::nullopt;
    std::map<std::string, std::set<std::string>> volumeSecrets;
    if (item.spec->volumes)
        for (const auto& volume : *item.spec->volumes) {
            if (!volume.name)
                continue;
            std::set<std::string> secrets;
            if (volume.secretName)
                secrets.insert(*volume.secretName);
            if (volume.projectedSecrets)
                for (const auto& name : *volume.projectedSecrets)
                    if (name)
                        secrets.insert(*name);
            if (secrets.empty())
                continue;
            volumeSecrets[*volume.name] = std::move(secrets);
        }
    if (volumeSecrets.empty())
        return std::nullopt;
    PodMount mount;
    for (const auto* containers : {&item.spec->containers, &item.spec->initContainers}) {
        if (!*containers)
            continue;
        for (const auto& mounts : **containers)
            for (const auto& volumeMount : mounts) {
                if (!volumeMount.name)
                    continue;
                const auto found = volumeSecrets.find(*volumeMount.name);
                if (found == volumeSecrets.end())
                    continue;
                mount.secretNames.insert(found->second.begin(), found->second.end());
                if (volumeMount.subPath)
                    mount.subPathSecrets.insert(found->second.begin(), found->second.end());
            }
    }
    if (mount.secretNames.empty())
        return std::nullopt;
    mount.namespaceName = *item.metadata->namespaceName;
    mount.pod = *item.metadata->name;
    mount.labels = item.metadata->labels.value_or(std::map<std::string, std::string>{});
    mount.startTime = item.startTime;
    if (item.metadata->annotations)
        for (const auto& [key, value] : *item.metadata->annotations)
            if (key.find("reloader.stakater.com") != std::string::npos)
                mount.hasReloaderAnnotation = true;
    return mount;
}

std::optional<ParsedService> parseService(const CertServiceList::Item& item)
{
    if (!item.metadata || !item.metadata->name || !item.metadata->namespaceName)
        return std::nullopt;
    ParsedService service;
    service.namespaceName = *item.metadata->namespaceName;
    service.name = *item.metadata->name;
    if (item.spec) {
        service.selector = item.spec->selector.value_or(std::map<std::string, std::string>{});
        if (item.spec->ports)
            for (const auto& port : *item.spec->ports)
                if (port.port && (!port.protocol || *port.protocol == "TCP"))
                    service.ports.push_back({port.name, *port.port});
    }
    return service;
}

} // namespace dorvane::certificates
