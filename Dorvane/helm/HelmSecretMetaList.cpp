#include "Dorvane/helm/HelmSecretMetaList.h"

#include "Dorvane/client/JSONDecoding.h"

namespace dorvane::helm {

using namespace client::json;

namespace {

std::map<std::string, std::string> stringMap(const boost::json::object& object, const CodingPath& path)
{
    std::map<std::string, std::string> values;
    for (const auto& [key, value] : object)
        values.emplace(std::string(key), asString(value, CodingPath(path, std::string_view(key))));
    return values;
}

HelmSecretMetaList::Item::Meta decodeMeta(const boost::json::object& object, const CodingPath& path)
{
    HelmSecretMetaList::Item::Meta meta;
    meta.name = optionalString(object, "name", path);
    meta.namespaceName = optionalString(object, "namespace", path);
    meta.uid = optionalString(object, "uid", path);
    meta.creationTimestamp = optionalDate(object, "creationTimestamp", path);
    meta.labels = optionalObject(object, "labels", path, stringMap);
    return meta;
}

} // namespace

HelmSecretMetaList HelmSecretMetaList::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    const auto& object = asObject(value, root);
    HelmSecretMetaList list;
    list.items = optionalArray(object, "items", root, [](const boost::json::value& element, const CodingPath& path) {
        Item item;
        item.metadata = optionalObject(asObject(element, path), "metadata", path, decodeMeta);
        return item;
    });
    return list;
}

} // namespace dorvane::helm
