// How the user browses pods in one context: filter, sort, wide and metrics columns; persisted as
// versioned JSON.
#pragma once

#include "Dorvane/tables/PodBrowseSort.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane::tables {

struct PodBrowsePreferences {
    std::int64_t version = 1;
    std::string filter;
    PodBrowseSort sort;
    bool metrics = false;
    bool wide = false;

    bool operator==(const PodBrowsePreferences&) const = default;

    // {"version","filter","sort":{"column","reverse","compatibility"[,"schemaType"]},"metrics","wide"},
    // "schemaType" only when present.
    boost::json::value toJSON() const;
    // None for a value that is not such an object: every member but "schemaType" is required, and the
    // compatibility must be one of its three raw values. The version is not checked here. A string
    // holding the JSON text is read as that text.
    static std::optional<PodBrowsePreferences> fromJSON(const boost::json::value& value);
};

// A stored JSON value as an object: a string holding JSON text is parsed; null when it does not parse.
boost::json::value jsonObjectOf(const boost::json::value& stored);

} // namespace dorvane::tables
