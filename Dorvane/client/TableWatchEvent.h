// One line of a Table watch: its type and the Table of the changed rows, or the Status of an error.
#pragma once

#include "Dorvane/client/KubeTable.h"
#include "Platform/kube/models/Status.h"

#include <optional>
#include <string_view>

namespace dorvane::client {

struct TableWatchEvent {
    enum class Kind { added, modified, deleted, bookmark, error };

    // The kind of a raw "type" text, matched exactly; none otherwise.
    static std::optional<Kind> kindFromRawValue(std::string_view text);
    static std::string_view rawValue(Kind kind);

    Kind kind = Kind::added;
    std::optional<KubeTable> table;     // every kind but error (a bookmark's version is in its metadata)
    std::optional<kube::Status> status; // error only

    // Throws DecodingError; an unknown type is "Unknown watch event type <type>" at "type".
    static TableWatchEvent fromJSON(const boost::json::value& value);
    // One watch line.
    static TableWatchEvent decodeLine(std::string_view line);
};

} // namespace dorvane::client
