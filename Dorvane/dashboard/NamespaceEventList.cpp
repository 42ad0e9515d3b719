/*
 * Decodes a namespace's event list from JSON. fromJSON() takes the root object's "items" and hands
 * each element to decodeEventItem(), which fills one Item field by field. The coding path goes
 * down with each nested object, so the helpers know where in the document they are.
 */
#include "Dorvane/dashboard/NamespaceEventList.h"

#include "Dorvane/client/JSONDecoding.h"

namespace dorvane::dashboard {
namespace {

using namespace client::json;
using EventItem = NamespaceEventList::Item;

EventItem decodeEventItem(const boost::json::value& value, const CodingPath& path)
{
    const auto& object = asObject(value, path);
    EventItem item;
    item.metadata = optionalObject(object, "metadata", path, [](const boost::json::object& o, const CodingPath& p) {
        return EventItem::Meta{optionalDate(o, "creationTimestamp", p)};
    });
    item.reason = optionalString(object, "reason", path);
    item.message = optionalString(object, "message", path);
    item.involvedObject =
        optionalObject(object, "involvedObject", path, [](const boost::json::object& o, const CodingPath& p) {
            // Filled by position: kind and name have the same type, so swapping them would still
            // compile.
            return EventItem::InvolvedObject{optionalString(o, "kind", p), optionalString(o, "name", p)};
        });
    item.count = optionalInt64(object, "count", path);
    item.lastTimestamp = optionalDate(object, "lastTimestamp", path);
    // Both times are kept apart as sent; no fallback from one to the other is chosen here.
    item.eventTime = optionalDate(object, "eventTime", path);
    return item;
}

} // namespace

NamespaceEventList NamespaceEventList::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    return {requiredArray(asObject(value, root), "items", root, decodeEventItem)};
}

} // namespace dorvane::dashboard
