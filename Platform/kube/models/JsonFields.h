// Reading typed models from Boost.JSON with the coding path of every value for messages.
//
// Rules: keys match exactly; a required key must be present, not null and of its type; an optional
// key that is missing or null is absent, but present with another type fails the document;
// unknown keys are ignored; integers must be whole numbers that fit.
#pragma once

#include "Platform/kube/Iso8601.h"
#include "Platform/kube/models/DecodingError.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::kube::json {

// One object of a document and its path.
class Fields {
public:
    // Throws typeMismatch unless `value` is an object.
    Fields(const boost::json::value& value, std::string path);

    const std::string& path() const { return path_; }
    std::string pathOf(std::string_view key) const;

    // Missing or null: null.
    const boost::json::value* find(std::string_view key) const;

    std::string requiredString(std::string_view key) const;
    std::optional<std::string> optionalString(std::string_view key) const;
    std::optional<bool> optionalBool(std::string_view key) const;
    std::optional<std::int64_t> optionalInt64(std::string_view key) const;
    std::optional<Timestamp> optionalDate(std::string_view key) const;
    std::vector<std::string> stringArray(std::string_view key) const;           // missing: empty
    std::map<std::string, std::string> stringMap(std::string_view key) const;  // missing: empty

    // Decodes each element of the array under `key` (missing: empty) with T::fromJSON(value, path).
    template <typename T>
    std::vector<T> array(std::string_view key) const
    {
        std::vector<T> items;
        const auto* value = find(key);
        if (!value)
            return items;
        const auto here = pathOf(key);
        if (!value->is_array())
            throw DecodingError(DecodingError::Kind::typeMismatch, here, "Expected an array");
        const auto& elements = value->get_array();
        items.reserve(elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i)
            items.push_back(T::fromJSON(elements[i], here + "[" + std::to_string(i) + "]"));
        return items;
    }

    // T::fromJSON of the object under `key`, absent when missing or null.
    template <typename T>
    std::optional<T> object(std::string_view key) const
    {
        const auto* value = find(key);
        if (!value)
            return std::nullopt;
        return T::fromJSON(*value, pathOf(key));
    }

private:
    const boost::json::object& object_;
    std::string path_;
};

// "Expected ISO8601 date, got <text>" for a string that is not a date.
Timestamp decodeDate(const boost::json::value& value, const std::string& path);

// Parses a whole body (malformed JSON is dataCorrupted at the root) and decodes T::fromJSON from it.
boost::json::value parseDocument(std::string_view bytes);

template <typename T>
T decodeDocument(std::string_view bytes)
{
    return T::fromJSON(parseDocument(bytes), {});
}

} // namespace dorvane::kube::json
