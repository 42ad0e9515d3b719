/*
 * Decodes a server-side Table from parsed JSON into KubeTable. KubeTable::fromJSON reads the list
 * metadata, then hands each array element to decodeColumn or decodeRow along with a CodingPath
 * that tells an error where it happened. Cells become JSONValue because their shape varies by
 * column. The number of cells is not compared with the number of columns, so code that pairs them
 * by index must check both sizes.
 */
#include "Dorvane/client/KubeTable.h"
#include "Dorvane/client/HashCombine.h"

#include "Dorvane/client/JSONDecoding.h"

namespace dorvane::client {

namespace {
using namespace json;

TableColumnDefinition decodeColumn(const boost::json::value& value, const CodingPath& path)
{
    const auto& object = asObject(value, path);
    TableColumnDefinition column;
    column.name = requiredString(object, "name", path);
    column.type = requiredString(object, "type", path);
    column.format = optionalString(object, "format", path);
    column.description = optionalString(object, "description", path);
    column.priority = optionalInt64(object, "priority", path);
    return column;
}

// The cells array is required, though it may be empty. The row's object is optional, and so is
// each of the three fields read from it.
TableRow decodeRow(const boost::json::value& value, const CodingPath& path)
{
    const auto& object = asObject(value, path);
    TableRow row;
    CodingPath cellsPath(path, "cells");
    const auto& cells = asArray(required(object, "cells", path), cellsPath);
    row.cells.reserve(cells.size());
    for (const auto& cell : cells)
        row.cells.push_back(JSONValue::fromJSON(cell));
    if (const auto* partial = optional(object, "object")) {
        CodingPath objectPath(path, "object");
        const auto& fields = asObject(*partial, objectPath);
        PartialObjectMetadata metadata;
        metadata.apiVersion = optionalString(fields, "apiVersion", objectPath);
        metadata.kind = optionalString(fields, "kind", objectPath);
        // Missing or null metadata leaves the field empty. ObjectMeta takes its position as text,
        // hence the conversion of the path.
        if (const auto* meta = optional(fields, "metadata"))
            metadata.metadata = kube::ObjectMeta::fromJSON(*meta, CodingPath(objectPath, "metadata").text());
        row.object = std::move(metadata);
    }
    return row;
}
} // namespace

// Mixes in all the fields that the defaulted operator== compares. A field added to the struct
// belongs here too, or columns that differ only in it will collide.
std::size_t TableColumnDefinition::hash() const
{
    std::size_t seed = std::hash<std::string>()(name);
    hashCombine(seed, std::hash<std::string>()(type));
    hashCombine(seed, std::hash<std::optional<std::string>>()(format));
    hashCombine(seed, std::hash<std::optional<std::string>>()(description));
    hashCombine(seed, std::hash<std::optional<std::int64_t>>()(priority));
    return seed;
}

KubeTable KubeTable::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    const auto& object = asObject(value, root);
    KubeTable table;
    if (const auto* meta = optional(object, "metadata")) {
        CodingPath here(root, "metadata");
        const auto& fields = asObject(*meta, here);
        // An empty metadata object still yields a TableListMeta, with both fields unset, which
        // differs from having no metadata at all.
        table.metadata = TableListMeta{optionalString(fields, "resourceVersion", here),
                                       optionalString(fields, "continue", here)};
    }
    table.columnDefinitions = optionalArray(object, "columnDefinitions", root, decodeColumn);
    table.rows = optionalArray(object, "rows", root, decodeRow);
    return table;
}

} // namespace dorvane::client
