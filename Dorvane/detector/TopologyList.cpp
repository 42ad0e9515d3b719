#include "Dorvane/detector/TopologyList.h"

#include "Dorvane/client/JSONValue.h"
#include "Platform/kube/models/DecodingError.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <algorithm>

namespace dorvane::detector {
namespace {

std::optional<std::string> topologyText(const client::JSONValue& value, std::initializer_list<std::string_view> keys)
{
    const auto* found = value.path(keys);
    if (found && found->string())
        return *found->string();
    return std::nullopt;
}

// A reference is the controller when its "controller" converts to the number 1 (true, 1 or "1").
bool isControllerReference(const client::JSONValue& reference)
{
    const auto* flag = reference.object() ? reference.member("controller") : nullptr;
    return flag && flag->doubleValue() == 1.0;
}

} // namespace

std::optional<TopologyItem> TopologyList::item(const boost::json::value& json)
{
    const auto* object = json.if_object();
    if (!object || object->empty() || !object->contains("metadata"))
        return std::nullopt;
    const auto value = client::JSONValue::fromJSON(json);
    auto uid = topologyText(value, {"metadata", "uid"});
    auto name = topologyText(value, {"metadata", "name"});
    if (!uid || !name)
        return std::nullopt;
    TopologyItem item;
    item.uid = std::move(*uid);
    item.name = std::move(*name);
    const auto* metadata = value.member("metadata");
    if (const auto* references = metadata->member("ownerReferences"); references && references->array()) {
        std::vector<const client::JSONValue*> ordered;
        for (const auto& reference : *references->array())
            ordered.push_back(&reference);
        std::stable_sort(ordered.begin(), ordered.end(), [](const client::JSONValue* a, const client::JSONValue* b) {
            return isControllerReference(*a) && !isControllerReference(*b);
        });
        for (const auto* reference : ordered)
            if (auto owner = topologyText(*reference, {"uid"}))
                item.ownerUIDs.push_back(std::move(*owner));
    }
    const auto* deletion = metadata->member("deletionTimestamp");
    item.terminating = deletion && !deletion->isNull();
    item.namespaceName = topologyText(value, {"metadata", "namespace"});
    item.phase = topologyText(value, {"status", "phase"});
    item.conditions = details::GenericCondition::conditions(value);
    return item;
}

TopologyList TopologyList::fromJSON(const boost::json::value& body)
{
    const auto* object = body.if_object();
    const auto* items = object ? object->if_contains("items") : nullptr;
    if (!items || !items->is_array())
        throw kube::DecodingError(kube::DecodingError::Kind::keyNotFound, "items", "The list has no items array.");
    TopologyList list;
    list.items.reserve(items->as_array().size());
    for (const auto& entry : items->as_array())
        if (auto parsed = item(entry))
            list.items.push_back(std::move(*parsed));
    return list;
}

} // namespace dorvane::detector
