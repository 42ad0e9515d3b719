#include "Dorvane/certificates/APIServiceList.h"

namespace dorvane::certificates {
namespace {

using namespace client::json;
using APIServiceItem = APIServiceList::Item;

APIServiceItem decodeAPIServiceItem(const boost::json::object& o, const CodingPath& p)
{
    APIServiceItem item;
    item.metadata = wire::object(o, "metadata", p, [](const boost::json::object& m, const CodingPath& at) {
        return APIServiceItem::Meta{optionalString(m, "name", at), wire::optionalStringMap(m, "annotations", at)};
    });
    item.spec = wire::object(o, "spec", p, [](const boost::json::object& s, const CodingPath& at) {
        return APIServiceItem::Spec{wire::object(s, "service", at, wire::decodeServiceReference), wire::optionalBytes(s, "caBundle", at),
                          optionalBool(s, "insecureSkipTLSVerify", at)};
    });
    return item;
}

// The members the decoder above reads.
constexpr ItemField apiServiceMetaFields[] = {{"name"}, {"annotations"}};
constexpr ItemField apiServiceSpecFields[] = {{"service", wire::serviceReferenceFields}, {"caBundle"}, {"insecureSkipTLSVerify"}};
constexpr ItemField apiServiceFields[] = {{"metadata", apiServiceMetaFields}, {"spec", apiServiceSpecFields}};

} // namespace

APIServiceList::Item APIServiceList::Item::fromJSON(const boost::json::value& value, const CodingPath& path)
{
    return decodeAPIServiceItem(client::json::asObject(value, path), path);
}

const ItemFields APIServiceList::Item::fields = apiServiceFields;

APIServiceList APIServiceList::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    return {wire::objects(asObject(value, root), "items", root, decodeAPIServiceItem)};
}

} // namespace dorvane::certificates
