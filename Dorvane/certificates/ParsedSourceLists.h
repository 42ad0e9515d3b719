// The source lists of a scan as their fetches read them: the parsed records of the items, decoded
// as each response arrives.
#pragma once

#include "Dorvane/certificates/SourceListReader.h"
#include "Dorvane/certificates/SourceReaders.h"

#include <type_traits>
#include <vector>

namespace dorvane::certificates {

/// The records that `read` makes of a list's items; the items it makes none of are left out.
template <typename Mirror, typename Record, auto read>
struct ParsedSourceList {
    using BodyReader = SourceListReader<Mirror, ParsedSourceList>;

    std::vector<Record> items;

    void add(const typename Mirror::Item& item, CertificateParseCache& parsed)
    {
        std::optional<Record> record;
        if constexpr (std::is_invocable_v<decltype(read), const typename Mirror::Item&, CertificateParseCache*>)
            record = read(item, &parsed);
        else
            record = read(item);
        if (record)
            items.push_back(std::move(*record));
    }
};

/// The TLS Secrets, split into those with certificates and those without.
struct ParsedSecretList {
    using BodyReader = SourceListReader<TLSSecretList, ParsedSecretList>;

    std::vector<ParsedSecretCert> items;
    std::vector<UnreadableSecret> unreadable;

    void add(const TLSSecretList::Item& item, CertificateParseCache& parsed)
    {
        auto read = readSecret(item, &parsed);
        if (!read)
            return;
        if (auto* certificates = std::get_if<ParsedSecretCert>(&*read))
            items.push_back(std::move(*certificates));
        else
            unreadable.push_back(std::get<UnreadableSecret>(std::move(*read)));
    }
};

inline std::optional<ParsedBundle> readValidating(const WebhookConfigList::Item& item, CertificateParseCache* parsed)
{
    return parseWebhookBundle(item, "validating", parsed);
}
inline std::optional<ParsedBundle> readMutating(const WebhookConfigList::Item& item, CertificateParseCache* parsed)
{
    return parseWebhookBundle(item, "mutating", parsed);
}

using ParsedCRList = ParsedSourceList<CertCRList, ParsedCR, &parseCR>;
using ParsedValidatingList = ParsedSourceList<WebhookConfigList, ParsedBundle, &readValidating>;
using ParsedMutatingList = ParsedSourceList<WebhookConfigList, ParsedBundle, &readMutating>;
using ParsedAPIServiceList = ParsedSourceList<APIServiceList, ParsedBundle, &parseAPIServiceBundle>;
using ParsedCRDList = ParsedSourceList<CRDList, ParsedBundle, &parseCRDBundle>;
using ParsedPodList = ParsedSourceList<CertPodList, PodMount, &parsePodMount>;
using ParsedServiceList = ParsedSourceList<CertServiceList, ParsedService, &parseService>;

} // namespace dorvane::certificates
