// Which Service endpoint serves a Secret's certificate, and the server name a probe sends there.
#pragma once

#include "Dorvane/certificates/ParsedSources.h"

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace dorvane::certificates {

/// By name ("https", "tls", "ssl" in it), else by number (443, 6443, 8443, 9443, 10250), else the
/// only port.
std::optional<ParsedService::Port> preferredTLSPort(const std::vector<ParsedService::Port>& ports);

using PodLabels = std::unordered_map<std::string, std::map<std::string, std::string>>;

/// The first by name of the Services whose selector matches a consumer's labels and that have a
/// TLS port. The server name is "<service>.<namespace>.svc" unless a DNS name of the certificate
/// (never an address or a URI, which SNI cannot carry) names another host.
std::optional<CertRecord::ProbeTarget> servingTarget(const CertRecord& record, const std::vector<ParsedService>& services,
                                                     const PodLabels& podLabels);

} // namespace dorvane::certificates
