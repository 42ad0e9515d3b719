// The stored sort of the pod tables, by column title, with the tables that can show it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dorvane::tables {

struct PodBrowseSort {
    enum class Compatibility { shared, typedOnly, genericOnly };

    std::string column = "Name";
    bool reverse = false;
    Compatibility compatibility = Compatibility::shared;
    // For a genericOnly sort on a server column: the column's type as the server declared it.
    std::optional<std::string> schemaType;

    bool operator==(const PodBrowseSort&) const = default;

    static std::string_view rawValue(Compatibility compatibility);
    static std::optional<Compatibility> compatibilityNamed(std::string_view rawValue);
    // Name ascending: what a table shows while it cannot show the stored sort.
    static PodBrowseSort fallback() { return {}; }
};

} // namespace dorvane::tables
