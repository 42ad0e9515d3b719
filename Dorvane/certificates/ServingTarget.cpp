#include "Dorvane/certificates/ServingTarget.h"

#include "Dorvane/components/UnicodeText.h"

#include <algorithm>
#include <array>

namespace dorvane::certificates {
namespace {

bool selectorSelects(const std::map<std::string, std::string>& selector, const std::map<std::string, std::string>& labels)
{
    return std::all_of(selector.begin(), selector.end(), [&](const auto& term) {
        const auto label = labels.find(term.first);
        return label != labels.end() && label->second == term.second;
    });
}

// A DNS name: not an address as sanEntries writes one (dotted or hex with ":") and not a URI.
bool isServerName(const std::string& entry)
{
    if (entry.empty() || entry.find_first_of(":/") != std::string::npos)
        return false;
    return entry.find_first_not_of("0123456789.") != std::string::npos;
}

} // namespace

std::optional<ParsedService::Port> preferredTLSPort(const std::vector<ParsedService::Port>& ports)
{
    for (const auto& port : ports) {
        const auto name = components::lowercased(port.name.value_or(""));
        if (name.find("https") != std::string::npos || name.find("tls") != std::string::npos ||
            name.find("ssl") != std::string::npos)
            return port;
    }
    static constexpr std::array<std::int64_t, 5> tlsPorts{443, 6443, 8443, 9443, 10250};
    for (const auto& port : ports)
        if (std::find(tlsPorts.begin(), tlsPorts.end(), port.port) != tlsPorts.end())
            return port;
    if (ports.size() == 1)
        return ports.front();
    return std::nullopt;
}

std::optional<CertRecord::ProbeTarget> servingTarget(const CertRecord& record, const std::vector<ParsedService>& services,
                                                     const PodLabels& podLabels)
{
    std::vector<const std::map<std::string, std::string>*> labelSets;
    for (const auto& consumer : record.consumers)
        if (auto found = podLabels.find(consumer.id()); found != podLabels.end())
            labelSets.push_back(&found->second);
    if (labelSets.empty())
        return std::nullopt;

    const ParsedService* chosen = nullptr;
    ParsedService::Port chosenPort;
    for (const auto& service : services) {
        if (service.selector.empty())
            continue;
        if (std::none_of(labelSets.begin(), labelSets.end(), [&](auto* labels) { return selectorSelects(service.selector, *labels); }))
            continue;
        auto port = preferredTLSPort(service.ports);
        if (!port)
            continue;
        if (!chosen || service.name < chosen->name) {
            chosen = &service;
            chosenPort = *port;
        }
    }
    if (!chosen)
        return std::nullopt;

    CertRecord::ProbeTarget target{chosen->namespaceName, chosen->name, chosenPort.port, chosenPort.name, {}};
    const std::string base = chosen->name + "." + chosen->namespaceName + ".svc";
    const bool namesBase = std::any_of(record.sans.begin(), record.sans.end(), [&](const std::string& san) {
        return san == base || san.starts_with(base + ".");
    });
    target.sni = base;
    if (!namesBase)
        for (const auto& san : record.sans)
            if (!san.starts_with("*") && isServerName(san)) {
                target.sni = san;
                break;
            }
    return target;
}

} // namespace dorvane::certificates
