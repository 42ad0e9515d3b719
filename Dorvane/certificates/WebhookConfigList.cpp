#include "Dorvane/certificates/WebhookConfigList.h"

namespace dorvane::certificates {
namespace {

using namespace client::json;
using WebhookItem = WebhookConfigList::Item;

WebhookItem decodeWebhookItem(const boost::json::object& o, const CodingPath& p)
{
    WebhookItem item;
    item.metadata = wire::object(o, "metadata", p, [](const boost::json::object& m, const CodingPath& at) {
        return WebhookItem::Meta{optionalString(m, "name", at), wire::optionalStringMap(m, "annotations", at)};
    });
    item.webhooks = wire::objects(o, "webhooks", p, [](const boost::json::object& w, const CodingPath& at) {
        return WebhookItem::Webhook{optionalString(w, "name", at), wire::object(w, "clientConfig", at, wire::decodeClientConfig)};
    });
    return item;
}

// The members the decoder above reads.
constexpr ItemField webhookMetaFields[] = {{"name"}, {"annotations"}};
constexpr ItemField webhookFields[] = {{"name"}, {"clientConfig", wire::clientConfigFields}};
constexpr ItemField webhookConfigFields[] = {{"metadata", webhookMetaFields}, {"webhooks", webhookFields}};

} // namespace

WebhookConfigList::Item WebhookConfigList::Item::fromJSON(const boost::json::value& value, const CodingPath& path)
{
    return decodeWebhookItem(client::json::asObject(value, path), path);
}

const ItemFields WebhookConfigList::Item::fields = webhookConfigFields;

WebhookConfigList WebhookConfigList::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    return {wire::objects(asObject(value, root), "items", root, decodeWebhookItem)};
}

} // namespace dorvane::certificates
