#include "Dorvane/certificates/RecordBuilder.h"

#include "Dorvane/certificates/CertificateIdentity.h"
#include "Dorvane/certificates/ServingTarget.h"
#include "Platform/x509/ChainVerification.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <unordered_map>

namespace dorvane::certificates {
namespace {

constexpr auto crMismatchTolerance = std::chrono::seconds(300);

CertRecord::CRInfo crInfoOf(const ParsedCR& cr)
{
    return {cr.name, cr.ready, cr.readyMessage, cr.notBefore, cr.notAfter, cr.renewalTime, cr.revision, cr.issuer};
}

// The namespace and Certificate name of an inject annotation: split once at "/", leading slashes
// skipped; none unless both pieces are there.
std::optional<std::pair<std::string, std::string>> annotationTarget(const std::string& value)
{
    const auto start = value.find_first_not_of('/');
    if (start == std::string::npos)
        return std::nullopt;
    const auto slash = value.find('/', start);
    if (slash == std::string::npos || slash + 1 >= value.size())
        return std::nullopt;
    return std::pair(value.substr(start, slash - start), value.substr(slash + 1));
}

struct BuildIndexes {
    std::unordered_map<std::string, std::size_t> secretIndex;
    std::unordered_map<std::string, const ParsedCR*> crsBySecret;
    // "<namespace>/<name>" of the Certificates in crsBySecret.
    std::unordered_map<std::string, const ParsedCR*> crsByName;
};

CertRecord::DriftState bundleDrift(const ParsedBundle& bundle, const BuildIndexes& indexes, const std::vector<CertRecord>& records)
{
    if (bundle.insecure)
        return unverifiedDrift(driftText::insecure);
    if (bundle.cas.empty())
        return unverifiedDrift(driftText::emptyBundle);
    if (!bundle.injectAnnotation)
        return unverifiedDrift(driftText::noAnnotation);
    const auto target = annotationTarget(*bundle.injectAnnotation);
    if (!target)
        return unverifiedDrift(driftText::secretUnreadable);
    const auto named = indexes.crsByName.find(target->first + "/" + target->second);
    if (named == indexes.crsByName.end())
        return unverifiedDrift(driftText::secretUnreadable);
    const ParsedCR* cr = named->second;
    const auto found = indexes.secretIndex.find(target->first + "/" + *cr->secretName);
    if (found == indexes.secretIndex.end() || !records[found->second].leaf)
        return unverifiedDrift(driftText::secretUnreadable);
    const auto& secret = records[found->second];
    const std::string secretText = target->first + "/" + *cr->secretName;
    const auto intermediates = std::span(secret.chain).subspan(1);
    if (x509::chainsToAnchor(*secret.leaf, intermediates, bundle.cas))
        return verifiedDrift("Serving leaf (Secret " + secretText + ") chains to a bundle CA.");
    return driftedDrift("Serving leaf (Secret " + secretText + ") does NOT chain to any CA in the bundle.");
}

CertRecord startedRecord(std::string id, CertRecord::Kind kind, std::string name, std::optional<std::string> ns,
                         const CertThresholds& thresholds)
{
    CertRecord record;
    record.id = std::move(id);
    record.kind = kind;
    record.name = std::move(name);
    record.namespaceName = std::move(ns);
    record.thresholds = thresholds;
    return record;
}

void attachConsumers(CertRecord& record, std::vector<CertConsumer> consumers)
{
    std::optional<kube::Timestamp> start = record.notBefore;
    if (record.kind != CertRecord::Kind::tlsSecret && record.cr && record.cr->notBefore)
        start = record.cr->notBefore;
    std::int64_t stalePods = 0;
    bool provable = false;
    if (start)
        for (auto& consumer : consumers)
            if (consumer.startTime && *consumer.startTime < *start) {
                consumer.predatesCert = true;
                ++stalePods;
                provable = provable || consumer.subPath;
            }
    std::stable_sort(consumers.begin(), consumers.end(), consumerPrecedes);
    record.consumers = std::move(consumers);
    if (stalePods > 0)
        record.stale = {true, stalePods, provable};
}

} // namespace

std::string bundleRecordID(const ParsedBundle& bundle)
{
    if (bundle.kind == CertRecord::Kind::webhookBundle && !bundle.configurationType.empty())
        return rawValue(bundle.kind) + "|" + bundle.configurationType + "|" + bundle.ownerName;
    return rawValue(bundle.kind) + "|" + bundle.ownerName;
}

std::vector<CertRecord> buildRecords(FetchedSources sources, const CertThresholds& thresholds)
{
    std::vector<CertRecord> records;
    BuildIndexes indexes;

    // 1. TLS Secrets, and those whose certificate could not be read.
    records.reserve(sources.secrets.items.size() + sources.unreadableSecrets.size() + sources.crs.items.size() +
                    sources.validating.items.size() + sources.mutating.items.size() + sources.apiServices.items.size() +
                    sources.crds.items.size());
    for (auto& secret : sources.secrets.items) {
        if (secret.chain.empty())
            continue;
        auto record = startedRecord("secret|" + secret.namespaceName + "|" + secret.name, CertRecord::Kind::tlsSecret,
                                    secret.name, secret.namespaceName, thresholds);
        record.secretName = secret.name;
        record.chain = std::move(secret.chain);
        record.leaf = record.chain.front();
        record.describe(*record.leaf);
        indexes.secretIndex[secret.namespaceName + "/" + secret.name] = records.size();
        records.push_back(std::move(record));
    }
    for (const auto& secret : sources.unreadableSecrets) {
        auto record = startedRecord("secret|" + secret.namespaceName + "|" + secret.name, CertRecord::Kind::tlsSecret,
                                    secret.name, secret.namespaceName, thresholds);
        record.secretName = secret.name;
        record.unreadable = secret.reason;
        records.push_back(std::move(record));
    }

    // 2. cert-manager Certificates: joined to their Secret's record, or a record of their own.
    for (const auto& cr : sources.crs.items) {
        if (cr.secretName) {
            const auto key = cr.namespaceName + "/" + *cr.secretName;
            indexes.crsBySecret[key] = &cr;
            if (auto found = indexes.secretIndex.find(key); found != indexes.secretIndex.end()) {
                auto& secret = records[found->second];
                secret.cr = crInfoOf(cr);
                if (cr.notAfter && secret.notAfter) {
                    const auto difference = *cr.notAfter > *secret.notAfter ? *cr.notAfter - *secret.notAfter
                                                                            : *secret.notAfter - *cr.notAfter;
                    if (difference > crMismatchTolerance)
                        secret.crSecretMismatch = true;
                }
                continue;
            }
        }
        auto record = startedRecord("cr|" + cr.namespaceName + "|" + cr.name, CertRecord::Kind::certManagerCR, cr.name,
                                    cr.namespaceName, thresholds);
        record.cr = crInfoOf(cr);
        record.secretName = cr.secretName;
        record.sans = cr.dnsNames;
        record.issuerCN = cr.issuer;
        record.notBefore = cr.notBefore;
        record.notAfter = cr.notAfter;
        records.push_back(std::move(record));
    }

    for (const auto& [key, cr] : indexes.crsBySecret)
        indexes.crsByName[cr->namespaceName + "/" + cr->name] = cr;

    // 3. CA bundles, in owner order.
    for (auto* fetched : {&sources.validating, &sources.mutating, &sources.apiServices, &sources.crds})
        for (auto& bundle : fetched->items) {
            auto record = startedRecord(bundleRecordID(bundle), bundle.kind, bundle.ownerName,
                                        bundle.service ? std::optional(bundle.service->namespaceName) : std::nullopt,
                                        thresholds);
            record.drift = bundleDrift(bundle, indexes, records);
            record.webhookNames = std::move(bundle.webhookNames);
            record.webhookConfigurationType = std::move(bundle.configurationType);
            record.insecureSkipTLSVerify = bundle.insecure;
            record.probeTarget = std::move(bundle.service);
            const x509::Certificate* first = nullptr;
            for (const auto& ca : bundle.cas)
                if (!first || ca.notAfter() < first->notAfter())
                    first = &ca;
            if (first) {
                record.leaf = *first;
                record.subjectCN = first->subjectCommonName();
                record.issuerCN = first->issuerCommonName();
                record.notBefore = validityStart(*first);
                record.notAfter = validityEnd(*first);
            }
            record.chain = std::move(bundle.cas);
            records.push_back(std::move(record));
        }

    // 4. Consumers by Secret, in pod order.
    std::unordered_map<std::string, std::vector<CertConsumer>> consumersBySecret;
    for (const auto& pod : sources.pods.items)
        for (const auto& secretName : pod.secretNames)
            consumersBySecret[pod.namespaceName + "/" + secretName].push_back(
                {pod.namespaceName, pod.pod, pod.startTime, pod.subPathSecrets.contains(secretName),
                 pod.hasReloaderAnnotation, false});

    // 5. Consumers and stale state of the records that name a Secret.
    for (auto& record : records) {
        if (!record.namespaceName || !record.secretName)
            continue;
        const auto found = consumersBySecret.find(*record.namespaceName + "/" + *record.secretName);
        if (found != consumersBySecret.end())
            attachConsumers(record, found->second);
    }

    // 6. Probe targets.
    std::unordered_map<std::string, const ParsedService*> servicesByKey;
    std::unordered_map<std::string, std::vector<ParsedService>> servicesByNamespace;
    PodLabels podLabels;
    for (const auto& service : sources.services.items) {
        servicesByKey.emplace(service.namespaceName + "/" + service.name, &service);
        servicesByNamespace[service.namespaceName].push_back(service);
    }
    for (auto& pod : sources.pods.items)
        podLabels.emplace(pod.namespaceName + "/" + pod.pod, std::move(pod.labels));
    static const std::vector<ParsedService> noServices;
    for (auto& record : records) {
        if (record.probeTarget && !record.probeTarget->portName) {
            const auto service = servicesByKey.find(record.probeTarget->namespaceName + "/" + record.probeTarget->service);
            if (service != servicesByKey.end()) {
                const auto& ports = service->second->ports;
                const auto port = std::find_if(ports.begin(), ports.end(),
                                               [&](const auto& p) { return p.port == record.probeTarget->port; });
                if (port != ports.end() && port->name)
                    record.probeTarget->portName = port->name;
            }
        }
        if (!record.probeTarget && record.namespaceName &&
            (record.kind == CertRecord::Kind::tlsSecret || record.kind == CertRecord::Kind::certManagerCR)) {
            const auto inNamespace = servicesByNamespace.find(*record.namespaceName);
            record.probeTarget = servingTarget(
                record, inNamespace == servicesByNamespace.end() ? noServices : inNamespace->second, podLabels);
        }
    }
    return records;
}

} // namespace dorvane::certificates
