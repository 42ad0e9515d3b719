#include "Dorvane/dashboard/NamespacePodsList.h"

#include "Dorvane/dashboard/SlimDecoding.h"

namespace dorvane::dashboard {
namespace {

using namespace client::json;
using Item = NamespacePodsList::Item;

Item::Condition decodeCondition(const boost::json::value& value, const CodingPath& path)
{
    const auto& object = asObject(value, path);
    return {requiredString(object, "type", path), requiredString(object, "status", path)};
}

Item decodeItem(const boost::json::value& value, const CodingPath& path)
{
    const auto& object = asObject(value, path);
    Item item;
    item.metadata = optionalObject(object, "metadata", path, [](const boost::json::object& o, const CodingPath& p) {
        return Item::Meta{optionalDate(o, "deletionTimestamp", p)};
    });
    item.status = optionalObject(object, "status", path, [](const boost::json::object& o, const CodingPath& p) {
        return Item::Status{optionalString(o, "phase", p), optionalArray(o, "conditions", p, decodeCondition)};
    });
    return item;
}

} // namespace

NamespacePodsList NamespacePodsList::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    return {requiredArray(asObject(value, root), "items", root, decodeItem)};
}

} // namespace dorvane::dashboard
