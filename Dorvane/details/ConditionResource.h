// The kind of object a status condition belongs to, and the judgement of a condition of that kind:
// a problem, healthy, or no verdict. Only core v1 Nodes and Pods are judged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dorvane::client {
class JSONValue;
}

namespace dorvane::details {

struct ConditionResource {
    std::optional<std::string> apiVersion;
    std::optional<std::string> kind;

    friend bool operator==(const ConditionResource&, const ConditionResource&) = default;

    /// The top-level "apiVersion" and "kind" strings of an object; each absent otherwise.
    static ConditionResource of(const client::JSONValue& object);
    static ConditionResource pod() { return {"v1", "Pod"}; }

    /// True for a problem, false for healthy, none when there is no verdict: a status other than
    /// "True" or "False", another kind or API version, or a condition type not in the table.
    /// Every comparison is exact.
    std::optional<bool> isProblem(std::string_view type, std::string_view status) const;
};

} // namespace dorvane::details
