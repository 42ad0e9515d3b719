#include "Platform/kube/models/NamespaceList.h"

#include "Platform/kube/models/JsonFields.h"

namespace dorvane::kube {

NamespaceList NamespaceList::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    NamespaceList list;
    list.apiVersion = fields.optionalString("apiVersion");
    list.kind = fields.optionalString("kind");
    list.metadata = fields.object<ListMeta>("metadata").value_or(ListMeta{});
    // A missing list is a malformed answer; a null one is an empty list.
    if (!value.get_object().contains("items"))
        json::failMissingKey("items", json::CodingPath(path));
    list.items = fields.array<Namespace>("items");
    return list;
}

} // namespace dorvane::kube
