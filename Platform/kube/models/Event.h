// A core v1 Event and EventList, as far as the detail views read them: what happened to which
// object, how often and when.
#pragma once

#include "Platform/kube/Iso8601.h"
#include "Platform/kube/models/ListMeta.h"
#include "Platform/kube/models/ObjectMeta.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::kube {

struct EventObjectReference {
    std::optional<std::string> apiVersion;
    std::optional<std::string> kind;
    std::optional<std::string> name;
    std::optional<std::string> namespaceName; // "namespace"
    std::optional<std::string> uid;
    std::optional<std::string> fieldPath;

    friend bool operator==(const EventObjectReference&, const EventObjectReference&) = default;
    static EventObjectReference fromJSON(const boost::json::value& value, const std::string& path = {});
};

struct Event {
    std::optional<ObjectMeta> metadata;
    EventObjectReference involvedObject; // required by the API; empty when a server leaves it out
    std::optional<std::string> type;     // "Normal" or "Warning"
    std::optional<std::string> reason;
    std::optional<std::string> message;
    std::optional<std::int64_t> count;
    std::optional<Timestamp> firstTimestamp;
    std::optional<Timestamp> lastTimestamp;
    std::optional<Timestamp> eventTime; // a MicroTime on the wire (six fraction digits)

    friend bool operator==(const Event&, const Event&) = default;
    // Throws DecodingError.
    static Event fromJSON(const boost::json::value& value, const std::string& path = {});
};

struct EventList {
    ListMeta metadata;
    std::vector<Event> items;

    friend bool operator==(const EventList&, const EventList&) = default;
    // Throws DecodingError; a missing item list is a malformed answer, a null one is empty.
    static EventList fromJSON(const boost::json::value& value, const std::string& path = {});
};

} // namespace dorvane::kube
