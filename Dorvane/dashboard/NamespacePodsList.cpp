/*
 * Decodes the few pod fields the list keeps: deletion time, phase and conditions. fromJSON()
 * passes each element of "items" to decodePodItem(), which in turn passes each condition to
 * decodeCondition().
 */
#include "Dorvane/dashboard/NamespacePodsList.h"

#include "Dorvane/client/JSONDecoding.h"

namespace dorvane::dashboard {
namespace {

using namespace client::json;
using PodItem = NamespacePodsList::Item;

PodItem::Condition decodeCondition(const boost::json::value& value, const CodingPath& path)
{
    const auto& object = asObject(value, path);
    // The order must follow the members of Condition, type before status. Braces also evaluate
    // left to right, so "type" is read first.
    return {requiredString(object, "type", path), requiredString(object, "status", path)};
}

PodItem decodePodItem(const boost::json::value& value, const CodingPath& path)
{
    const auto& object = asObject(value, path);
    PodItem item;
    item.metadata = optionalObject(object, "metadata", path, [](const boost::json::object& o, const CodingPath& p) {
        // Only the deletion time is taken from the metadata; the pod's name is not kept.
        return PodItem::Meta{optionalDate(o, "deletionTimestamp", p)};
    });
    item.status = optionalObject(object, "status", path, [](const boost::json::object& o, const CodingPath& p) {
        return PodItem::Status{optionalString(o, "phase", p), optionalArray(o, "conditions", p, decodeCondition)};
    });
    return item;
}

} // namespace

NamespacePodsList NamespacePodsList::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    return {requiredArray(asObject(value, root), "items", root, decodePodItem)};
}

} // namespace dorvane::dashboard
