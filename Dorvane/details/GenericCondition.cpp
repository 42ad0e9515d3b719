/*
 * Reads the status conditions out of an object's untyped JSON tree. The object's kind is read once
 * and copied into each condition, so a condition can later be judged without the object. Malformed
 * entries are skipped one by one and do not spoil the rest of the list.
 */
#include "Dorvane/details/GenericCondition.h"

#include "Dorvane/client/JSONValue.h"

#include <algorithm>

namespace dorvane::details {

namespace {

// Returns a borrowed pointer, null for a missing member or one that is not text; copy the string
// to keep it beyond the tree.
const std::string* text(const client::JSONValue& object, std::string_view key)
{
    const auto* member = object.member(key);
    return member ? member->string() : nullptr;
}

std::optional<std::string> optionalText(const client::JSONValue& object, std::string_view key)
{
    if (const auto* value = text(object, key))
        return *value;
    return std::nullopt;
}

} // namespace

std::optional<GenericCondition> GenericCondition::from(const client::JSONValue& entry, const ConditionResource& resource)
{
    if (!entry.object())
        return std::nullopt;
    const auto* type = text(entry, "type");
    // Only a missing type rejects an entry. The other members fall back to "Unknown" or to
    // absence.
    if (!type)
        return std::nullopt;
    GenericCondition condition;
    condition.type = *type;
    const auto* status = text(entry, "status");
    condition.status = status ? *status : "Unknown";
    condition.reason = optionalText(entry, "reason");
    condition.message = optionalText(entry, "message");
    if (const auto* time = text(entry, "lastTransitionTime"))
        condition.lastTransitionTime = kube::parseIso8601(*time);
    condition.resource = resource;
    return condition;
}

std::vector<GenericCondition> GenericCondition::conditions(const client::JSONValue& object)
{
    const auto* list = object.path({"status", "conditions"});
    // Covers a root that is not an object, a missing path and a "conditions" that is not an array,
    // so the loop below can dereference freely.
    if (!object.object() || !list || !list->array())
        return {};
    const auto resource = ConditionResource::of(object);
    std::vector<GenericCondition> conditions;
    for (const auto& entry : *list->array()) {
        if (auto condition = from(entry, resource))
            conditions.push_back(std::move(*condition));
    }
    // An absent time is the distant past, which std::optional already orders first.
    std::stable_sort(conditions.begin(), conditions.end(), [](const GenericCondition& a, const GenericCondition& b) {
        return a.lastTransitionTime > b.lastTransitionTime;
    });
    return conditions;
}

} // namespace dorvane::details
