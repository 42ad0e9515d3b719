#include "Dorvane/certificates/CertCRList.h"

#include "Dorvane/certificates/WireDecoding.h"

namespace dorvane::certificates {
namespace {

using namespace client::json;
using CRItem = CertCRList::Item;

CRItem::Spec decodeCRSpec(const boost::json::object& o, const CodingPath& p)
{
    return {optionalString(o, "secretName", p), optionalStringArray(o, "dnsNames", p),
            wire::object(o, "issuerRef", p, [](const boost::json::object& r, const CodingPath& at) {
                return CRItem::Spec::IssuerRef{optionalString(r, "name", at)};
            })};
}

CRItem::Status decodeCRStatus(const boost::json::object& o, const CodingPath& p)
{
    CRItem::Status status;
    status.conditions = wire::objects(o, "conditions", p, [](const boost::json::object& c, const CodingPath& at) {
        return CRItem::Status::Condition{optionalString(c, "type", at), optionalString(c, "status", at),
                                       optionalString(c, "message", at)};
    });
    status.notBefore = optionalDate(o, "notBefore", p);
    status.notAfter = optionalDate(o, "notAfter", p);
    status.renewalTime = optionalDate(o, "renewalTime", p);
    status.revision = optionalInt64(o, "revision", p);
    return status;
}

CRItem decodeCRItem(const boost::json::object& o, const CodingPath& p)
{
    CRItem item;
    item.metadata = wire::object(o, "metadata", p, [](const boost::json::object& m, const CodingPath& at) {
        return CRItem::Meta{optionalString(m, "name", at), optionalString(m, "namespace", at)};
    });
    item.spec = wire::object(o, "spec", p, decodeCRSpec);
    item.status = wire::object(o, "status", p, decodeCRStatus);
    return item;
}

// The members the decoder above reads.
constexpr ItemField crMetaFields[] = {{"name"}, {"namespace"}};
constexpr ItemField issuerRefFields[] = {{"name"}};
constexpr ItemField crSpecFields[] = {{"secretName"}, {"dnsNames"}, {"issuerRef", issuerRefFields}};
constexpr ItemField conditionFields[] = {{"type"}, {"status"}, {"message"}};
constexpr ItemField crStatusFields[] = {{"conditions", conditionFields}, {"notBefore"}, {"notAfter"}, {"renewalTime"}, {"revision"}};
constexpr ItemField crFields[] = {{"metadata", crMetaFields}, {"spec", crSpecFields}, {"status", crStatusFields}};

} // namespace

CertCRList::Item CertCRList::Item::fromJSON(const boost::json::value& value, const CodingPath& path)
{
    return decodeCRItem(client::json::asObject(value, path), path);
}

const ItemFields CertCRList::Item::fields = crFields;

CertCRList CertCRList::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    return {wire::objects(asObject(value, root), "items", root, decodeCRItem)};
}

} // namespace dorvane::certificates
