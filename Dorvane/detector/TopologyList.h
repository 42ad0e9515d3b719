// What the topology reads of one kind's list: each usable item as a small record, decoded where
// the response was read, so that the main thread only links records.
#pragma once

#include "Dorvane/details/GenericCondition.h"

#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <vector>

namespace dorvane::detector {

struct TopologyItem {
    std::string uid;
    std::string name;
    std::optional<std::string> namespaceName;
    std::optional<std::string> phase;
    std::vector<details::GenericCondition> conditions; // newest transition first
    bool terminating = false;                         // a deletion timestamp of any non-null value
    std::vector<std::string> ownerUIDs;               // the controller reference first

    bool operator==(const TopologyItem&) const = default;
};

struct TopologyList {
    std::vector<TopologyItem> items;

    /// The usable items of "items"; a body that is not an object with an "items" array is a
    /// DecodingError, so that the kind counts as not loaded.
    static TopologyList fromJSON(const boost::json::value& body);
    /// One item; none without a string "metadata.uid" and "metadata.name".
    static std::optional<TopologyItem> item(const boost::json::value& item);
};

} // namespace dorvane::detector
