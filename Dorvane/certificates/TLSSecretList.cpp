#include "Dorvane/certificates/TLSSecretList.h"

#include "Dorvane/certificates/WireDecoding.h"

namespace dorvane::certificates {
namespace {

using namespace client::json;

TLSSecretList::Item decodeSecretItem(const boost::json::object& o, const CodingPath& p)
{
    TLSSecretList::Item item;
    item.metadata = wire::object(o, "metadata", p, [](const boost::json::object& m, const CodingPath& at) {
        return TLSSecretList::Item::Meta{optionalString(m, "name", at), optionalString(m, "namespace", at)};
    });
    if (const auto* data = optional(o, "data")) {
        const CodingPath here(p, "data");
        item.hasData = true;
        item.tlsCrt = wire::optionalBytes(asObject(*data, here), "tls.crt", here);
    }
    return item;
}

// The members the decoder above reads.
// Of the data only "tls.crt": the private key is never built.
constexpr ItemField secretMetaFields[] = {{"name"}, {"namespace"}};
constexpr ItemField secretDataFields[] = {{"tls.crt"}};
constexpr ItemField secretFields[] = {{"metadata", secretMetaFields}, {"data", secretDataFields}};

} // namespace

TLSSecretList::Item TLSSecretList::Item::fromJSON(const boost::json::value& value, const CodingPath& path)
{
    return decodeSecretItem(client::json::asObject(value, path), path);
}

const ItemFields TLSSecretList::Item::fields = secretFields;

TLSSecretList TLSSecretList::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    return {wire::objects(asObject(value, root), "items", root, decodeSecretItem)};
}

} // namespace dorvane::certificates
