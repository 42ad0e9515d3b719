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

/// A named Secret gives its certificates, or the reason it has none.
std::optional<std::variant<ParsedSecretCert, UnreadableSecret>> readSecret(const TLSSecretList::Item& item);
std::optional<ParsedCR> parseCR(const CertCRList::Item& item);
/// `configurationType` is "validating" or "mutating"; the kind is webhookBundle for both.
std::optional<ParsedBundle> parseWebhookBundle(const WebhookConfigList::Item& item, const std::string& configurationType);
std::optional<ParsedBundle> parseAPIServiceBundle(const APIServiceList::Item& item);
std::optional<ParsedBundle> parseCRDBundle(const CRDList::Item& item);
std::optional<PodMount> parsePodMount(const CertPodList::Item& item);
std::optional<ParsedService> parseService(const CertServiceList::Item& item);

} // namespace dorvane::certificates
