// The server-side Table records the watchers read, until the client's wire models take their place:
// only the fields the list and watch code reads, decoded from the standard meta/v1 JSON.
#pragma once

#include "Dorvane/client/JSONValue.h"
#include "Platform/kube/Iso8601.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::watch {

struct ObjectMeta {
    std::optional<std::string> name;
    std::optional<std::string> namespaceName;
    std::optional<std::string> uid;
    std::optional<std::string> resourceVersion;
    std::optional<kube::Timestamp> creationTimestamp;
    std::optional<kube::Timestamp> deletionTimestamp;
    client::JSONValue raw; // the whole record: labels, annotations, owner references and the rest

    static ObjectMeta fromJSON(const boost::json::value& value);
};

struct PartialObjectMetadata {
    std::optional<std::string> apiVersion;
    std::optional<std::string> kind;
    std::optional<ObjectMeta> metadata;
};

struct TableColumnDefinition {
    std::string name;
    std::string type;
    std::optional<std::string> format;
    std::optional<std::string> description;
    std::optional<std::int64_t> priority;
    bool operator==(const TableColumnDefinition&) const = default;
};

struct TableRow {
    std::vector<client::JSONValue> cells;
    std::optional<PartialObjectMetadata> object;
};

struct KubeTable {
    struct TableListMeta {
        std::optional<std::string> resourceVersion;
        std::optional<std::string> continueToken; // "continue"
    };
    std::optional<TableListMeta> metadata;
    std::optional<std::vector<TableColumnDefinition>> columnDefinitions;
    std::optional<std::vector<TableRow>> rows;

    static KubeTable fromJSON(const boost::json::value& value);
};

struct APIStatus {
    std::optional<std::int32_t> code;
    std::optional<std::string> message;
};

struct TableWatchEvent {
    enum class Kind { added, modified, deleted, bookmark, error };
    Kind kind = Kind::added;
    std::optional<KubeTable> table;  // every kind but error
    std::optional<APIStatus> status; // error only

    static TableWatchEvent fromJSON(const boost::json::value& value);
    // One watch line; fails with a DecodingError.
    static TableWatchEvent decodeLine(std::string_view line);
};

} // namespace dorvane::watch
