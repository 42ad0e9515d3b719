#include "Platform/kube/models/Event.h"

#include "Platform/kube/models/JsonFields.h"

namespace dorvane::kube {

EventObjectReference EventObjectReference::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    EventObjectReference reference;
    reference.apiVersion = fields.optionalString("apiVersion");
    reference.kind = fields.optionalString("kind");
    reference.name = fields.optionalString("name");
    reference.namespaceName = fields.optionalString("namespace");
    reference.uid = fields.optionalString("uid");
    reference.fieldPath = fields.optionalString("fieldPath");
    return reference;
}

Event Event::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    Event event;
    event.metadata = fields.object<ObjectMeta>("metadata");
    event.involvedObject = fields.object<EventObjectReference>("involvedObject").value_or(EventObjectReference{});
    event.type = fields.optionalString("type");
    event.reason = fields.optionalString("reason");
    event.message = fields.optionalString("message");
    event.count = fields.optionalInt64("count");
    event.firstTimestamp = fields.optionalDate("firstTimestamp");
    event.lastTimestamp = fields.optionalDate("lastTimestamp");
    event.eventTime = fields.optionalDate("eventTime");
    return event;
}

EventList EventList::fromJSON(const boost::json::value& value, const std::string& path)
{
    const json::Fields fields(value, path);
    EventList list;
    list.metadata = fields.object<ListMeta>("metadata").value_or(ListMeta{});
    if (!value.get_object().contains("items"))
        json::failMissingKey("items", json::CodingPath(path));
    list.items = fields.array<Event>("items");
    return list;
}

} // namespace dorvane::kube
