// A server-side Table list ("application/json;as=Table;v=v1;g=meta.k8s.io"), or the object of one
// Table watch line. Decode-only; the server has rendered the columns and each row carries only its
// object's metadata.
#pragma once

#include "Dorvane/client/JSONValue.h"
#include "Platform/kube/models/ObjectMeta.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::client {

struct TableColumnDefinition {
    std::string name; // the identity of a column
    // As the server declares it; note that real servers type "Age" and "Restarts" as "string".
    std::string type;
    std::optional<std::string> format;
    std::optional<std::string> description;
    std::optional<std::int64_t> priority;

    bool operator==(const TableColumnDefinition&) const = default;
    std::size_t hash() const;
};

struct PartialObjectMetadata {
    std::optional<std::string> apiVersion;
    std::optional<std::string> kind;
    std::optional<kube::ObjectMeta> metadata;
};

struct TableRow {
    std::vector<JSONValue> cells; // one per column, in column order
    std::optional<PartialObjectMetadata> object;
};

struct KubeTable {
    struct TableListMeta {
        std::optional<std::string> resourceVersion;
        std::optional<std::string> continueToken; // "continue"
    };

    // Absent lists stay absent; an empty array is an empty list.
    std::optional<TableListMeta> metadata;
    std::optional<std::vector<TableColumnDefinition>> columnDefinitions;
    std::optional<std::vector<TableRow>> rows;

    // Throws DecodingError (a bad row or column fails the whole table).
    static KubeTable fromJSON(const boost::json::value& value);
};

} // namespace dorvane::client

template <>
struct std::hash<dorvane::client::TableColumnDefinition> {
    std::size_t operator()(const dorvane::client::TableColumnDefinition& c) const { return c.hash(); }
};
