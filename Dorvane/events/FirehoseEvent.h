// One core Event as the event stream reads it: decode-only, every field optional but the metadata,
// with the derived values the stream's rows, groups and detail show.
#pragma once

#include "Dorvane/client/JSONDecoding.h"
#include "Platform/kube/Iso8601.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace dorvane::events {

struct FirehoseEvent {
    struct Meta {
        std::optional<std::string> name;
        std::optional<std::string> namespaceName;
        std::optional<std::string> uid;
        std::optional<kube::Timestamp> creationTimestamp;
    };
    struct InvolvedObject {
        std::optional<std::string> kind;
        std::optional<std::string> namespaceName;
        std::optional<std::string> name;
        std::optional<std::string> uid;
        std::optional<std::string> apiVersion;
    };
    struct Source {
        std::optional<std::string> component;
        std::optional<std::string> host;
    };

    Meta metadata;
    std::optional<std::string> type;
    std::optional<std::string> reason;
    std::optional<std::string> message;
    std::optional<std::int64_t> count;
    std::optional<kube::Timestamp> firstTimestamp;
    std::optional<kube::Timestamp> lastTimestamp;
    std::optional<kube::Timestamp> eventTime;
    std::optional<InvolvedObject> involvedObject;
    std::optional<Source> source;
    std::optional<std::string> reportingComponent;

    /// The time of an event that carries none: earlier than any real one.
    static constexpr kube::Timestamp distantPast = kube::earliestTimestamp;

    /// The buffer key: the uid when present (also when empty), else "<namespace>/<name>"; made once
    /// by `fromJSON`, as the stream's buffer, sort, diff and selection all look it up.
    const std::string& id() const { return id_; }
    /// lastTimestamp, else eventTime, else the creation time, else the distant past; made once by
    /// `fromJSON`, as the stream sorts and cuts by it.
    kube::Timestamp effectiveTime() const { return effectiveTime_; }
    /// The involved object's namespace, else the event's own; none when both are missing.
    std::optional<std::string> eventNamespace() const;
    /// "<kind in lower case>/<name>", "?" for a missing kind or name.
    std::string objectLabel() const;
    /// "<component> on <host>" or the component alone; none without a component.
    std::optional<std::string> sourceText() const;
    /// Not exactly "Normal", an event without a type included.
    bool isWarning() const { return type != "Normal"; }

    /// Fails (DecodingError) on a missing or null metadata, a key of the wrong type or a bad instant.
    static FirehoseEvent fromJSON(const boost::json::value& value,
                                  const client::json::CodingPath& path = client::json::CodingPath());

private:
    std::string id_;
    kube::Timestamp effectiveTime_ = distantPast;
};

using FirehoseEventPtr = std::shared_ptr<const FirehoseEvent>;

/// Row order: the later effective time first; equal times by the smaller buffer key.
bool firehoseRowOrder(const FirehoseEvent& a, const FirehoseEvent& b);
/// Cut order: the earlier effective time first; equal times in no particular order.
bool firehoseEventOrder(const FirehoseEvent& a, const FirehoseEvent& b);

} // namespace dorvane::events
