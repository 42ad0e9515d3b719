#include "Dorvane/certificates/CertServiceList.h"

#include "Dorvane/certificates/WireDecoding.h"

namespace dorvane::certificates {
namespace {

using namespace client::json;
using ServiceItem = CertServiceList::Item;

ServiceItem decodeServiceItem(const boost::json::object& o, const CodingPath& p)
{
    ServiceItem item;
    item.metadata = wire::object(o, "metadata", p, [](const boost::json::object& m, const CodingPath& at) {
        return ServiceItem::Meta{optionalString(m, "name", at), optionalString(m, "namespace", at)};
    });
    item.spec = wire::object(o, "spec", p, [](const boost::json::object& s, const CodingPath& at) {
        return ServiceItem::Spec{wire::optionalStringMap(s, "selector", at),
                          wire::objects(s, "ports", at, [](const boost::json::object& port, const CodingPath& pp) {
                              return ServiceItem::Spec::Port{optionalString(port, "name", pp), optionalInt64(port, "port", pp),
                                                      optionalString(port, "protocol", pp)};
                          })};
    });
    return item;
}

// The members the decoder above reads.
constexpr ItemField serviceMetaFields[] = {{"name"}, {"namespace"}};
constexpr ItemField portFields[] = {{"name"}, {"port"}, {"protocol"}};
constexpr ItemField serviceSpecFields[] = {{"selector"}, {"ports", portFields}};
constexpr ItemField serviceFields[] = {{"metadata", serviceMetaFields}, {"spec", serviceSpecFields}};

} // namespace

CertServiceList::Item CertServiceList::Item::fromJSON(const boost::json::value& value, const CodingPath& path)
{
    return decodeServiceItem(client::json::asObject(value, path), path);
}

const ItemFields CertServiceList::Item::fields = serviceFields;

CertServiceList CertServiceList::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    return {wire::objects(asObject(value, root), "items", root, decodeServiceItem)};
}

} // namespace dorvane::certificates
