#include "Dorvane/certificates/CRDList.h"

namespace dorvane::certificates {
namespace {

using namespace client::json;
using CRDItem = CRDList::Item;

CRDItem::Conversion decodeCRDConversion(const boost::json::object& o, const CodingPath& p)
{
    return {optionalString(o, "strategy", p), wire::object(o, "webhook", p, [](const boost::json::object& w, const CodingPath& at) {
                return CRDItem::Conversion::Webhook{wire::object(w, "clientConfig", at, wire::decodeClientConfig)};
            })};
}

CRDItem decodeCRDItem(const boost::json::object& o, const CodingPath& p)
{
    CRDItem item;
    item.metadata = wire::object(o, "metadata", p, [](const boost::json::object& m, const CodingPath& at) {
        return CRDItem::Meta{optionalString(m, "name", at), wire::optionalStringMap(m, "annotations", at)};
    });
    auto spec = wire::object(o, "spec", p, [](const boost::json::object& s, const CodingPath& at) {
        return wire::object(s, "conversion", at, decodeCRDConversion);
    });
    if (spec)
        item.conversion = std::move(*spec);
    return item;
}

// The members the decoder above reads.
// Of the spec only the conversion: a CRD's schema is never built.
constexpr ItemField crdMetaFields[] = {{"name"}, {"annotations"}};
constexpr ItemField conversionWebhookFields[] = {{"clientConfig", wire::clientConfigFields}};
constexpr ItemField conversionFields[] = {{"strategy"}, {"webhook", conversionWebhookFields}};
constexpr ItemField crdSpecFields[] = {{"conversion", conversionFields}};
constexpr ItemField crdFields[] = {{"metadata", crdMetaFields}, {"spec", crdSpecFields}};

} // namespace

CRDList::Item CRDList::Item::fromJSON(const boost::json::value& value, const CodingPath& path)
{
    return decodeCRDItem(client::json::asObject(value, path), path);
}

const ItemFields CRDList::Item::fields = crdFields;

CRDList CRDList::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    return {wire::objects(asObject(value, root), "items", root, decodeCRDItem)};
}

} // namespace dorvane::certificates
