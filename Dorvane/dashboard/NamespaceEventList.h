// The part of a namespace's event list that the warning events card shows and orders by.
#pragma once

#include "Platform/kube/Iso8601.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::dashboard {

/// Decoded strictly, as NamespacePodsList: one malformed event fails the whole list; "count" must be
/// a whole number that fits 64 bits.
struct NamespaceEventList {
    struct Item {
        struct Meta {
            std::optional<kube::Timestamp> creationTimestamp;
        };
        struct InvolvedObject {
            std::optional<std::string> kind;
            std::optional<std::string> name;
        };
        std::optional<Meta> metadata;
        std::optional<std::string> reason;
        std::optional<std::string> message;
        std::optional<InvolvedObject> involvedObject;
        std::optional<std::int64_t> count;
        std::optional<kube::Timestamp> lastTimestamp;
        std::optional<kube::Timestamp> eventTime;
    };

    std::vector<Item> items;

    static NamespaceEventList fromJSON(const boost::json::value& value);
};

} // namespace dorvane::dashboard
