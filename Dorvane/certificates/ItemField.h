// A member that a list item's decoder reads, with the members it reads below it: what a streamed
// list builds of each item. Keys not named are parsed past and never built, so a pod's status or a
// Secret's private key is never held.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace dorvane::certificates {

struct ItemField {
    std::string_view key;
    /// Read below this member; none: the whole value is kept (a map of labels, a date, a text).
    /// An array's elements are read with the same members.
    const ItemField* members = nullptr;
    std::size_t memberCount = 0;

    constexpr ItemField(std::string_view key) : key(key) {}
    template <std::size_t N>
    constexpr ItemField(std::string_view key, const ItemField (&below)[N]) : key(key), members(below), memberCount(N)
    {
    }

    constexpr std::span<const ItemField> below() const { return {members, memberCount}; }
};

using ItemFields = std::span<const ItemField>;

} // namespace dorvane::certificates
