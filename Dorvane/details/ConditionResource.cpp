/*
 * Gives a status condition its verdict by looking up kind and condition type in a fixed table.
 * Reading the kind from JSON and judging are separate steps, so one ConditionResource can judge
 * many conditions.
 */
#include "Dorvane/details/ConditionResource.h"

#include "Dorvane/client/JSONValue.h"

#include <array>

namespace dorvane::details {

namespace {

struct Polarity {
    std::string_view kind;
    std::string_view type;
    bool healthyWhenTrue;
};

// healthyWhenTrue is the status that means health: a Node's Ready is good when "True", its
// DiskPressure when "False". A type without a row here gets no verdict.
constexpr std::array<Polarity, 9> polarities{{
    {"Node", "Ready", true},
    {"Node", "DiskPressure", false},
    {"Node", "MemoryPressure", false},
    {"Node", "PIDPressure", false},
    {"Node", "NetworkUnavailable", false},
    {"Pod", "Ready", true},
    {"Pod", "ContainersReady", true},
    {"Pod", "Initialized", true},
    {"Pod", "PodScheduled", true},
}};

std::optional<std::string> stringMember(const client::JSONValue& object, std::string_view key)
{
    const auto* member = object.member(key);
    if (!member || !member->string())
        return std::nullopt;
    return *member->string();
}

} // namespace

ConditionResource ConditionResource::of(const client::JSONValue& object)
{
    if (!object.object())
        return {};
    return {stringMember(object, "apiVersion"), stringMember(object, "kind")};
}

std::optional<bool> ConditionResource::isProblem(std::string_view type, std::string_view status) const
{
    if (status != "True" && status != "False")
        return std::nullopt;
    // An absent apiVersion compares unequal to "v1" and ends here too; kind needs its own test
    // because the loop dereferences it.
    if (apiVersion != "v1" || !kind)
        return std::nullopt;
    for (const auto& polarity : polarities) {
        // Node DiskPressure "True" gives true != false, a problem; Pod Ready "True" gives true !=
        // true, healthy.
        if (polarity.kind == *kind && polarity.type == type)
            return (status == "True") != polarity.healthyWhenTrue;
    }
    return std::nullopt;
}

} // namespace dorvane::details
