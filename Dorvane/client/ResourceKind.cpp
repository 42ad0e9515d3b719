#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/client/HashCombine.h"

#include "Dorvane/client/JSONDecoding.h"

#include <algorithm>
#include <functional>

namespace dorvane::client {

namespace {
void combineList(std::size_t& seed, const std::vector<std::string>& list)
{
    hashCombine(seed, list.size());
    for (const auto& item : list)
        hashCombine(seed, std::hash<std::string>()(item));
}

boost::json::array toArray(const std::vector<std::string>& list)
{
    boost::json::array array;
    for (const auto& item : list)
        array.emplace_back(item);
    return array;
}
} // namespace

std::string ResourceKind::id() const { return group.empty() ? resource : resource + "." + group; }

std::string ResourceKind::apiVersion() const { return group.empty() ? version : group + "/" + version; }

std::string ResourceKind::groupVersionPath() const
{
    return group.empty() ? "/api/" + version : "/apis/" + group + "/" + version;
}

bool ResourceKind::hasVerb(std::string_view verb) const
{
    return std::find(verbs.begin(), verbs.end(), verb) != verbs.end();
}

std::string ResourceKind::collectionPath(const std::optional<std::string>& namespaceName) const
{
    std::string path = groupVersionPath();
    if (namespaced && namespaceName)
        path += "/namespaces/" + *namespaceName;
    return path + "/" + resource;
}

std::size_t ResourceKind::hash() const
{
    std::size_t seed = 0;
    for (const auto* text : {&group, &version, &resource, &kind, &singular})
        hashCombine(seed, std::hash<std::string>()(*text));
    hashCombine(seed, namespaced ? 1 : 0);
    combineList(seed, verbs);
    combineList(seed, shortNames);
    combineList(seed, categories);
    return seed;
}

ResourceKind ResourceKind::fromJSON(const boost::json::value& value)
{
    using namespace json;
    const CodingPath root;
    const auto& object = asObject(value, root);
    auto list = [&](std::string_view key) {
        return asStringArray(required(object, key, root), CodingPath(root, key));
    };
    return ResourceKind{
        requiredString(object, "group", root),
        requiredString(object, "version", root),
        requiredString(object, "resource", root),
        requiredString(object, "kind", root),
        requiredString(object, "singular", root),
        requiredBool(object, "namespaced", root),
        list("verbs"),
        list("shortNames"),
        list("categories"),
    };
}

boost::json::value ResourceKind::toJSON() const
{
    return boost::json::object{
        {"group", group},
        {"version", version},
        {"resource", resource},
        {"kind", kind},
        {"singular", singular},
        {"namespaced", namespaced},
        {"verbs", toArray(verbs)},
        {"shortNames", toArray(shortNames)},
        {"categories", toArray(categories)},
    };
}

} // namespace dorvane::client
