#include "Dorvane/detector/TerminatingList.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

namespace dorvane::detector {
namespace {

const boost::json::string* textMember(const boost::json::object& object, std::string_view key)
{
    const auto* member = object.if_contains(key);
    return member ? member->if_string() : nullptr;
}

std::optional<std::string> optionalText(const boost::json::object& object, std::string_view key)
{
    if (const auto* text = textMember(object, key))
        return std::string(*text);
    return std::nullopt;
}

} // namespace

std::optional<kube::Timestamp> parseWholeSecondTimestamp(std::string_view text)
{
    // "YYYY-MM-DDThh:mm:ss" then the zone at once: a fraction is not the form this reads.
    if (text.size() < 20 || text[19] == '.')
        return std::nullopt;
    return kube::parseIso8601(text);
}

std::string ownerGroup(std::string_view apiVersion)
{
    const auto slash = apiVersion.find('/');
    if (slash == std::string_view::npos)
        return {};
    return std::string(apiVersion.substr(0, slash));
}

std::optional<TerminatingItem> TerminatingList::item(const boost::json::value& value)
{
    const auto* object = value.if_object();
    if (!object)
        return std::nullopt;
    const auto* metadataValue = object->if_contains("metadata");
    const auto* metadata = metadataValue ? metadataValue->if_object() : nullptr;
    if (!metadata)
        return std::nullopt;
    const auto* uid = textMember(*metadata, "uid");
    const auto* name = textMember(*metadata, "name");
    const auto* stamp = textMember(*metadata, "deletionTimestamp");
    if (!uid || !name || !stamp)
        return std::nullopt;
    const auto deletion = parseWholeSecondTimestamp(*stamp);
    if (!deletion)
        return std::nullopt;
    TerminatingItem item;
    item.uid = std::string(*uid);
    item.name = std::string(*name);
    item.deletionTimestamp = *deletion;
    item.resourceVersion = optionalText(*metadata, "resourceVersion");
    item.namespaceName = optionalText(*metadata, "namespace");
    if (const auto* finalizers = metadata->if_contains("finalizers"); finalizers && finalizers->is_array())
        for (const auto& entry : finalizers->as_array())
            if (entry.is_string())
                item.finalizers.emplace_back(entry.as_string());
    if (const auto* references = metadata->if_contains("ownerReferences"); references && references->is_array())
        for (const auto& entry : references->as_array()) {
            const auto* reference = entry.if_object();
            if (!reference)
                continue;
            const auto* kind = textMember(*reference, "kind");
            const auto* ownerName = textMember(*reference, "name");
            if (!kind || !ownerName)
                continue;
            item.owners.push_back({std::string(*kind), std::string(*ownerName),
                                   optionalText(*reference, "uid").value_or(""),
                                   optionalText(*reference, "apiVersion").value_or("")});
        }
    return item;
}

TerminatingList TerminatingList::fromJSON(const boost::json::value& body)
{
    TerminatingList list;
    const auto* object = body.if_object();
    const auto* items = object ? object->if_contains("items") : nullptr;
    if (!items || !items->is_array())
        return list;
    for (const auto& entry : items->as_array())
        if (auto parsed = item(entry))
            list.items.push_back(std::move(*parsed));
    return list;
}

} // namespace dorvane::detector
