/*
 * Decodes an event from JSON and derives the values by which it is keyed, ordered and labelled.
 * fromJSON reads the fields first and then computes the id and the effective time from them, once;
 * the two orderings read only these stored values, so changing a field afterwards would not move
 * the event.
 */
#include "Dorvane/events/FirehoseEvent.h"

#include "Dorvane/components/UnicodeText.h"

namespace dorvane::events {
namespace {

using namespace client::json;

FirehoseEvent::Meta decodeMeta(const boost::json::object& o, const CodingPath& p)
{
    // Filled by position: the order must match the members of Meta, and two swapped strings would
    // still compile.
    return {optionalString(o, "name", p), optionalString(o, "namespace", p), optionalString(o, "uid", p),
            optionalDate(o, "creationTimestamp", p)};
}

FirehoseEvent::InvolvedObject decodeInvolved(const boost::json::object& o, const CodingPath& p)
{
    return {optionalString(o, "kind", p), optionalString(o, "namespace", p), optionalString(o, "name", p),
            optionalString(o, "uid", p), optionalString(o, "apiVersion", p)};
}

FirehoseEvent::Source decodeSource(const boost::json::object& o, const CodingPath& p)
{
    return {optionalString(o, "component", p), optionalString(o, "host", p)};
}

} // namespace

FirehoseEvent FirehoseEvent::fromJSON(const boost::json::value& value, const CodingPath& path)
{
    const auto& object = asObject(value, path);
    FirehoseEvent event;
    const CodingPath metaPath(path, "metadata");
    // The one required key; the other keys below may be absent and leave their field empty.
    event.metadata = decodeMeta(asObject(required(object, "metadata", path), metaPath), metaPath);
    event.type = optionalString(object, "type", path);
    event.reason = optionalString(object, "reason", path);
    event.message = optionalString(object, "message", path);
    event.count = optionalInt64(object, "count", path);
    event.firstTimestamp = optionalDate(object, "firstTimestamp", path);
    event.lastTimestamp = optionalDate(object, "lastTimestamp", path);
    event.eventTime = optionalDate(object, "eventTime", path);
    event.involvedObject = optionalObject(object, "involvedObject", path, decodeInvolved);
    event.source = optionalObject(object, "source", path, decodeSource);
    event.reportingComponent = optionalString(object, "reportingComponent", path);
    // Namespace "default" and name "web.17" give "default/web.17". With both missing the key is
    // "/", which such events share.
    event.id_ = event.metadata.uid ? *event.metadata.uid
                                   : event.metadata.namespaceName.value_or("") + "/" + event.metadata.name.value_or("");
    // An event without any time gets distantPast, so it sorts last among the rows and first in the
    // cut order.
    event.effectiveTime_ = event.lastTimestamp ? *event.lastTimestamp
                           : event.eventTime   ? *event.eventTime
                                               : event.metadata.creationTimestamp.value_or(distantPast);
    return event;
}


std::optional<std::string> FirehoseEvent::eventNamespace() const
{
    if (involvedObject && involvedObject->namespaceName)
        return involvedObject->namespaceName;
    return metadata.namespaceName;
}

std::string FirehoseEvent::objectLabel() const
{
    const auto kind = involvedObject ? involvedObject->kind : std::nullopt;
    const auto name = involvedObject ? involvedObject->name : std::nullopt;
    // Kind "Pod" and name "web-0" give "pod/web-0"; without an involved object the label is "?/?".
    return (kind ? components::lowercased(*kind) : std::string("?")) + "/" + name.value_or("?");
}

std::optional<std::string> FirehoseEvent::sourceText() const
{
    // The reporting component steps in only when the source's component is absent, not when it is
    // empty.
    const auto component = source && source->component ? source->component : reportingComponent;
    if (!component || component->empty())
        return std::nullopt;
    if (source && source->host && !source->host->empty())
        return *component + " on " + *source->host;
    return component;
}

bool firehoseRowOrder(const FirehoseEvent& a, const FirehoseEvent& b)
{
    const auto ta = a.effectiveTime();
    const auto tb = b.effectiveTime();
    // The key decides between equal times, so rows of the same instant keep their places from one
    // sort to the next.
    if (ta != tb)
        return ta > tb;
    return a.id() < b.id();
}

bool firehoseEventOrder(const FirehoseEvent& a, const FirehoseEvent& b)
{
    return a.effectiveTime() < b.effectiveTime();
}

} // namespace dorvane::events
