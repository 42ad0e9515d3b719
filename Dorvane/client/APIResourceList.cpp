/*
 * Decodes the resource list of one group version: fromJSON reads the root object and
 * decodeResource turns each element of "resources" into a LegacyAPIResource. One malformed element
 * fails the whole list.
 */
#include "Dorvane/client/APIResourceList.h"

#include "Dorvane/client/JSONDecoding.h"

namespace dorvane::client {

namespace {
using namespace json;

LegacyAPIResource decodeResource(const boost::json::value& value, const CodingPath& path)
{
    const auto& object = asObject(value, path);
    LegacyAPIResource resource;
    resource.name = requiredString(object, "name", path);
    resource.singularName = optionalString(object, "singularName", path);
    resource.namespaced = requiredBool(object, "namespaced", path);
    resource.kind = requiredString(object, "kind", path);
    // An absent array stays distinct from an empty one here. legacyResourceKinds later turns
    // absence into an empty list, and discoverResourceKinds then drops the kind, as it needs both
    // "list" and "watch".
    resource.verbs = optionalStringArray(object, "verbs", path);
    resource.shortNames = optionalStringArray(object, "shortNames", path);
    resource.categories = optionalStringArray(object, "categories", path);
    return resource;
}
} // namespace

APIResourceList APIResourceList::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    const auto& object = asObject(value, root);
    APIResourceList list;
    list.kind = optionalString(object, "kind", root);
    list.groupVersion = requiredString(object, "groupVersion", root);
    list.resources = requiredArray(object, "resources", root, decodeResource);
    return list;
}

} // namespace dorvane::client
