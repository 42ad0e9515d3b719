#include "Dorvane/client/APIGroupDiscoveryList.h"

#include "Dorvane/client/JSONDecoding.h"

namespace dorvane::client {

namespace {
using namespace json;

APIResourceDiscovery::ResponseKind decodeResponseKind(const boost::json::value& value, const CodingPath& path)
{
    const auto& object = asObject(value, path);
    return {requiredString(object, "group", path), requiredString(object, "version", path),
            requiredString(object, "kind", path)};
}

APIResourceDiscovery decodeDiscoveredResource(const boost::json::value& value, const CodingPath& path)
{
    const auto& object = asObject(value, path);
    APIResourceDiscovery resource;
    resource.resource = requiredString(object, "resource", path);
    if (const auto* kind = optional(object, "responseKind"))
        resource.responseKind = decodeResponseKind(*kind, CodingPath(path, "responseKind"));
    resource.scope = optionalString(object, "scope", path);
    resource.singularResource = optionalString(object, "singularResource", path);
    resource.verbs = optionalStringArray(object, "verbs", path);
    resource.shortNames = optionalStringArray(object, "shortNames", path);
    resource.categories = optionalStringArray(object, "categories", path);
    return resource;
}

APIVersionDiscovery decodeVersion(const boost::json::value& value, const CodingPath& path)
{
    const auto& object = asObject(value, path);
    APIVersionDiscovery version;
    version.version = requiredString(object, "version", path);
    version.resources = requiredArray(object, "resources", path, decodeDiscoveredResource);
    version.freshness = optionalString(object, "freshness", path);
    return version;
}

APIGroupDiscovery decodeDiscoveredGroup(const boost::json::value& value, const CodingPath& path)
{
    const auto& object = asObject(value, path);
    APIGroupDiscovery group;
    if (const auto* metadata = optional(object, "metadata")) {
        CodingPath here(path, "metadata");
        group.metadata = APIGroupDiscovery::Metadata{optionalString(asObject(*metadata, here), "name", here)};
    }
    group.versions = requiredArray(object, "versions", path, decodeVersion);
    return group;
}
} // namespace

APIGroupDiscoveryList APIGroupDiscoveryList::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    const auto& object = asObject(value, root);
    APIGroupDiscoveryList list;
    list.kind = optionalString(object, "kind", root);
    list.items = requiredArray(object, "items", root, decodeDiscoveredGroup);
    return list;
}

} // namespace dorvane::client
