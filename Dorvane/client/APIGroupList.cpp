/*
 * Decodes the JSON body of "/apis" from the outside in: fromJSON opens the root object and hands
 * each element of "groups" to decodeGroup, which does the same for "versions". The CodingPath
 * travels down with the values.
 */
#include "Dorvane/client/APIGroupList.h"

#include "Dorvane/client/JSONDecoding.h"

namespace dorvane::client {

namespace {
using namespace json;

APIGroup::GroupVersion decodeGroupVersion(const boost::json::value& value, const CodingPath& path)
{
    const auto& object = asObject(value, path);
    return {requiredString(object, "groupVersion", path), requiredString(object, "version", path)};
}

APIGroup decodeGroup(const boost::json::value& value, const CodingPath& path)
{
    const auto& object = asObject(value, path);
    APIGroup group;
    group.name = requiredString(object, "name", path);
    group.versions = requiredArray(object, "versions", path, decodeGroupVersion);
    // The key may be absent, which leaves preferredVersion unset. When it is there it must decode
    // fully, so a preferred version without "version" fails the whole list.
    if (const auto* preferred = optional(object, "preferredVersion"))
        group.preferredVersion = decodeGroupVersion(*preferred, CodingPath(path, "preferredVersion"));
    return group;
}
} // namespace

APIGroupList APIGroupList::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    const auto& object = asObject(value, root);
    APIGroupList list;
    list.kind = optionalString(object, "kind", root);
    list.groups = requiredArray(object, "groups", root, decodeGroup);
    return list;
}

} // namespace dorvane::client
