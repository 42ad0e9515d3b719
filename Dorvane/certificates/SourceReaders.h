// From one decoded list item to the compact record that record building joins; none when the item
// lacks what the record needs. None of them fails.
#pragma once

#include "Dorvane/certificates/APIServiceList.h"
#include "Dorvane/certificates/CRDList.h"
#include "Dorvane/certificates/CertCRList.h"
#include "Dorvane/certificates/CertPodList.h"
#include "Dorvane/certificates/CertServiceList.h"
#include "Dorvane/certificates/ParsedSources.h"
#include "Dorvane/certificates/TLSSecretList.h"
#include "Dorvane/certificates/WebhookConfigList.h"

#include <optional>
#include <variant>

namespace dorvane::certificates {

class CertificateParseCache;

/// A named Secret gives its certificates, or the reason it has none. The readers of certificates
/// take those `parsed` holds from it and keep there those they parse (none: each is parsed here).
std::optional<std::variant<ParsedSecretCert, UnreadableSecret>> readSecret(const TLSSecretList::Item& item,
                                                                           CertificateParseCache* parsed = nullptr);
std::optional<ParsedCR> parseCR(const CertCRList::Item& item);
/// `configurationType` is "validating" or "mutating"; the kind is webhookBundle for both.
std::optional<ParsedBundle> parseWebhookBundle(const WebhookConfigList::Item& item, const std::string& configurationType,
                                               CertificateParseCache* parsed = nullptr);
std::optional<ParsedBundle> parseAPIServiceBundle(const APIServiceList::Item& item, CertificateParseCache* parsed = nullptr);
std::optional<ParsedBundle> parseCRDBundle(const CRDList::Item& item, CertificateParseCache* parsed = nullptr);
std::optional<PodMount> parsePodMount(const CertPodList::Item& item);
std::optional<ParsedService> parseService(const CertServiceList::Item& item);

} // namespace dorvane::certificates
