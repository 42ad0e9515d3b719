// One status condition of an object of any kind, read from its JSON tree, with the kind it
// belongs to so that it can be judged.
#pragma once

#include "Dorvane/details/ConditionResource.h"
#include "Platform/kube/Iso8601.h"

#include <optional>
#include <string>
#include <vector>

namespace dorvane::client {
class JSONValue;
}

namespace dorvane::details {

struct GenericCondition {
    std::string type; // required; the empty text is a type too
    std::string status; // "Unknown" when the entry has no status text
    std::optional<std::string> reason;
    std::optional<std::string> message;
    std::optional<kube::Timestamp> lastTransitionTime;
    ConditionResource resource;

    friend bool operator==(const GenericCondition&, const GenericCondition&) = default;

    /// A condition's identity is its type; a list may hold two of one type.
    const std::string& id() const { return type; }

    /// The "status.conditions" of an object, newest transition first (a stable sort; undated ones
    /// last). Entries that are not objects or have no string "type" are skipped; anything unusable
    /// gives the empty list.
    static std::vector<GenericCondition> conditions(const client::JSONValue& object);
    /// One entry of that list; none when it is not an object with a string "type". Members of
    /// another JSON type than text count as absent, an unparseable time too.
    static std::optional<GenericCondition> from(const client::JSONValue& entry, const ConditionResource& resource);
};

} // namespace dorvane::details
