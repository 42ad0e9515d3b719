/*
 * Decodes one line of a watch into an event. `decodeLine` parses the text, then
 * `TableWatchEvent::fromJSON` reads the type and, depending on it, either a status or a whole
 * table, whose columns and rows go through the helpers here. The coding path is handed down and
 * extended by key, so that a failure can say where in the document it lies. As the `decode` of a
 * stream, a failure here ends that stream after the events before it.
 */
#include "Dorvane/watch/WatchTable.h"

#include "Dorvane/client/JSONDecoding.h"

namespace dorvane::watch {
namespace json = client::json;
using json::CodingPath;

namespace {

// A missing date gives none, but text that does not parse fails the whole decoding instead of
// passing for a missing date.
std::optional<kube::Timestamp> optionalDate(const boost::json::object& object, std::string_view key,
                                            const CodingPath& path)
{
    auto text = json::optionalString(object, key, path);
    if (!text)
        return std::nullopt;
    auto parsed = kube::parseIso8601(*text);
    if (!parsed)
        json::fail(client::DecodingError::Kind::dataCorrupted, CodingPath(path, key),
                   "Expected ISO8601 date, got " + *text);
    return parsed;
}

TableColumnDefinition decodeColumn(const boost::json::value& value, const CodingPath& path)
{
    const auto& object = json::asObject(value, path);
    return {json::requiredString(object, "name", path), json::requiredString(object, "type", path),
            json::optionalString(object, "format", path), json::optionalString(object, "description", path),
            json::optionalInt64(object, "priority", path)};
}

TableRow decodeRow(const boost::json::value& value, const CodingPath& path)
{
    const auto& object = json::asObject(value, path);
    TableRow row;
    CodingPath cellsPath(path, "cells");
    // Cells are kept as plain JSON values, in order, and are not checked here against the column
    // definitions.
    for (const auto& cell : json::asArray(json::required(object, "cells", path), cellsPath))
        row.cells.push_back(client::JSONValue::fromJSON(cell));
    // A row without "object" still decodes, whereas one without "cells" fails.
    if (const auto* partial = json::optional(object, "object")) {
        CodingPath here(path, "object");
        const auto& members = json::asObject(*partial, here);
        PartialObjectMetadata metadata;
        metadata.apiVersion = json::optionalString(members, "apiVersion", here);
        metadata.kind = json::optionalString(members, "kind", here);
        // `ObjectMeta::fromJSON` takes no path and starts an empty one, so a bad date in a row is
        // reported at "creationTimestamp", without the "object" and "metadata" keys above it.
        if (const auto* meta = json::optional(members, "metadata"))
            metadata.metadata = ObjectMeta::fromJSON(*meta);
        row.object = std::move(metadata);
    }
    return row;
}

KubeTable decodeTable(const boost::json::value& value, const CodingPath& path)
{
    const auto& object = json::asObject(value, path);
    KubeTable table;
    if (const auto* meta = json::optional(object, "metadata")) {
        CodingPath here(path, "metadata");
        const auto& members = json::asObject(*meta, here);
        table.metadata = KubeTable::TableListMeta{json::optionalString(members, "resourceVersion", here),
                                                  json::optionalString(members, "continue", here)};
    }
    // Neither array has to be present, so an event's table may come without column definitions; a
    // consumer then has to rely on those it got earlier.
    table.columnDefinitions = json::optionalArray(object, "columnDefinitions", path, decodeColumn);
    table.rows = json::optionalArray(object, "rows", path, decodeRow);
    return table;
}

} // namespace

ObjectMeta ObjectMeta::fromJSON(const boost::json::value& value)
{
    const CodingPath path;
    const auto& object = json::asObject(value, path);
    ObjectMeta meta;
    meta.name = json::optionalString(object, "name", path);
    meta.namespaceName = json::optionalString(object, "namespace", path);
    meta.uid = json::optionalString(object, "uid", path);
    meta.resourceVersion = json::optionalString(object, "resourceVersion", path);
    meta.creationTimestamp = optionalDate(object, "creationTimestamp", path);
    meta.deletionTimestamp = optionalDate(object, "deletionTimestamp", path);
    // The whole value is kept beside the fields picked out above, so members without a field of
    // their own, such as labels, can still be read.
    meta.raw = client::JSONValue::fromJSON(value);
    return meta;
}

KubeTable KubeTable::fromJSON(const boost::json::value& value) { return decodeTable(value, CodingPath()); }

TableWatchEvent TableWatchEvent::fromJSON(const boost::json::value& value)
{
    const CodingPath path;
    const auto& object = json::asObject(value, path);
    // The type is read before the object because it decides how the object is decoded:
    // {"type":"ERROR"} carries a status, the other four a table. A type outside these five fails.
    const auto type = json::requiredString(object, "type", path);
    TableWatchEvent event;
    if (type == "ADDED")
        event.kind = Kind::added;
    else if (type == "MODIFIED")
        event.kind = Kind::modified;
    else if (type == "DELETED")
        event.kind = Kind::deleted;
    else if (type == "BOOKMARK")
        event.kind = Kind::bookmark;
    else if (type == "ERROR")
        event.kind = Kind::error;
    else
        json::fail(client::DecodingError::Kind::dataCorrupted, CodingPath(path, "type"),
                   "Unknown watch event type " + type);
    // Required for every type, so a bookmark without an object fails too.
    const auto& inner = json::required(object, "object", path);
    CodingPath here(path, "object");
    if (event.kind == Kind::error) {
        const auto& members = json::asObject(inner, here);
        APIStatus status;
        // Both status fields are optional; without "code" the status keeps its default one.
        if (auto code = json::optionalInt64(members, "code", here))
            status.code = std::int32_t(*code);
        status.message = json::optionalString(members, "message", here);
        event.status = std::move(status);
    } else {
        // Decoded under the "object" path, where `KubeTable::fromJSON` would start from an empty
        // one and lose that key in failures.
        event.table = decodeTable(inner, here);
    }
    return event;
}

TableWatchEvent TableWatchEvent::decodeLine(std::string_view line) { return fromJSON(json::parseDocument(line)); }

} // namespace dorvane::watch
