#include "Dorvane/client/TableWatchEvent.h"

#include "Dorvane/client/JSONDecoding.h"

namespace dorvane::client {

std::optional<TableWatchEvent::Kind> TableWatchEvent::kindFromRawValue(std::string_view text)
{
    for (auto kind : {Kind::added, Kind::modified, Kind::deleted, Kind::bookmark, Kind::error})
        if (rawValue(kind) == text)
            return kind;
    return std::nullopt;
}

std::string_view TableWatchEvent::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::added: return "ADDED";
    case Kind::modified: return "MODIFIED";
    case Kind::deleted: return "DELETED";
    case Kind::bookmark: return "BOOKMARK";
    case Kind::error: return "ERROR";
    }
    return {};
}

TableWatchEvent TableWatchEvent::fromJSON(const boost::json::value& value)
{
    using namespace json;
    const CodingPath root;
    const auto& object = asObject(value, root);
    const auto type = requiredString(object, "type", root);
    const auto kind = kindFromRawValue(type);
    if (!kind)
        fail(DecodingError::Kind::dataCorrupted, CodingPath(root, "type"), "Unknown watch event type " + type);
    const auto& payload = required(object, "object", root);
    TableWatchEvent event;
    event.kind = *kind;
    if (*kind == Kind::error)
        event.status = kube::Status::fromJSON(payload, "object");
    else
        event.table = KubeTable::fromJSON(payload);
    return event;
}

TableWatchEvent TableWatchEvent::decodeLine(std::string_view line) { return fromJSON(json::parseDocument(line)); }

} // namespace dorvane::client
