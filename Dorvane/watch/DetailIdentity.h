// Names the object one cluster window has selected: every load for the inspector, and the exec shell,
// is tied to one identity, so an answer for an earlier selection can be told apart and dropped.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace dorvane::watch {

struct DetailIdentity {
    std::string context; // empty while the window has no context bound
    std::string kind;    // the resource kind's id
    std::string uid;     // or another stable text for an object without a UID

    friend bool operator==(const DetailIdentity&, const DetailIdentity&) = default;
    std::size_t hash() const;
};

} // namespace dorvane::watch

template <>
struct std::hash<dorvane::watch::DetailIdentity> {
    std::size_t operator()(const dorvane::watch::DetailIdentity& identity) const { return identity.hash(); }
};
