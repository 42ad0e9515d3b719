// Events for the event stream's tests, written as the JSON a cluster sends.
#pragma once

#include "Dorvane/events/FirehoseEvent.h"

#include <boost/json/parse.hpp>

#include <memory>
#include <string>
#include <vector>

namespace dorvane::events::testing {

inline FirehoseEventPtr eventFrom(const std::string& json)
{
    return std::make_shared<const FirehoseEvent>(FirehoseEvent::fromJSON(boost::json::parse(json)));
}

/// A Pod event in `ns` with the given reason, type and last time.
inline FirehoseEventPtr podEvent(const std::string& uid, const std::string& pod, const std::string& ns,
                                 const std::string& reason, const std::string& type = "Normal",
                                 const std::string& last = "2026-12-16T10:00:00Z")
{
    return eventFrom(R"({"metadata":{"uid":")" + uid + R"(","namespace":")" + ns + R"(","name":")" + pod + "." + uid +
                     R"("},"type":")" + type + R"(","reason":")" + reason + R"(","message":"about )" + pod +
                     R"(","lastTimestamp":")" + last + R"(","involvedObject":{"kind":"Pod","apiVersion":"v1","name":")" +
                     pod + R"(","namespace":")" + ns + R"("}})");
}

inline std::vector<std::string> ids(const std::vector<FirehoseEventPtr>& events)
{
    std::vector<std::string> out;
    for (const auto& e : events)
        out.push_back(e->id());
    return out;
}

} // namespace dorvane::events::testing
