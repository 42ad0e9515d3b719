// The part of a namespace's pod list that the pods card counts: deletion time, phase and conditions.
#pragma once

#include "Platform/kube/Iso8601.h"

#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <vector>

namespace dorvane::dashboard {

/// Decoded strictly: a missing or null "items", a value of the wrong JSON type, a condition without
/// "type" or "status", or a date that is not ISO 8601 fails the whole list (DecodingError); unknown
/// keys are ignored and null counts as absent.
struct NamespacePodsList {
    struct Item {
        struct Meta {
            std::optional<kube::Timestamp> deletionTimestamp;
        };
        struct Condition {
            std::string type;
            std::string status;
        };
        struct Status {
            std::optional<std::string> phase;
            std::optional<std::vector<Condition>> conditions;
        };
        std::optional<Meta> metadata;
        std::optional<Status> status;
    };

    std::vector<Item> items;

    static NamespacePodsList fromJSON(const boost::json::value& value);
};

} // namespace dorvane::dashboard
