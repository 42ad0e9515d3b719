// Reading typed models from Boost.JSON, with the coding path of every value for messages.
//
// Rules shared by every model: keys match exactly; a required key must be present, not null and of
// the stated type; an optional key that is missing or null is absent, but present with another type
// fails the whole document; unknown keys are ignored; integers must be whole numbers that fit.
//
// Two styles over one set of rules: free functions on an object and a CodingPath, and `Fields`, one
// object with its path as text for models that decode with T::fromJSON(value, path).
#pragma once

#include "Platform/kube/Iso8601.h"
#include "Platform/kube/models/CodingPath.h"
#include "Platform/kube/models/DecodingError.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::kube::json {

[[noreturn]] void fail(DecodingError::Kind kind, const CodingPath& path, std::string debugDescription);
// keyNotFound for `key` of the object at `path`.
[[noreturn]] void failMissingKey(std::string_view key, const CodingPath& path);

// Parses a whole body; malformed JSON is a dataCorrupted error at the root.
boost::json::value parseDocument(std::string_view bytes);
// That error, for the parser's `error`: what a body parsed piece by piece fails with.
[[noreturn]] void failInvalidJSON(const boost::system::error_code& error);

// Each throws typeMismatch for another type, valueNotFound for null.
const boost::json::object& asObject(const boost::json::value& value, const CodingPath& path);
const boost::json::array& asArray(const boost::json::value& value, const CodingPath& path);
std::string asString(const boost::json::value& value, const CodingPath& path);
bool asBool(const boost::json::value& value, const CodingPath& path);
// A whole number that does not fit is dataCorrupted.
std::int64_t asInt64(const boost::json::value& value, const CodingPath& path);
std::vector<std::string> asStringArray(const boost::json::value& value, const CodingPath& path);
// "Expected ISO8601 date, got <text>" (dataCorrupted) for a string that is not a date.
Timestamp decodeDate(const boost::json::value& value, const CodingPath& path);
Timestamp decodeDate(const boost::json::value& value, const std::string& path);

// The member under `key`, null included; throws keyNotFound (at `path`) when missing.
const boost::json::value& present(const boost::json::object& object, std::string_view key, const CodingPath& path);
// The member under `key`; throws keyNotFound (at `path`) when missing, valueNotFound when null.
const boost::json::value& required(const boost::json::object& object, std::string_view key, const CodingPath& path);
// The member under `key`, or nullptr when missing or null.
const boost::json::value* optional(const boost::json::object& object, std::string_view key);

std::string requiredString(const boost::json::object& object, std::string_view key, const CodingPath& path);
std::optional<std::string> optionalString(const boost::json::object& object, std::string_view key,
                                          const CodingPath& path);
bool requiredBool(const boost::json::object& object, std::string_view key, const CodingPath& path);
std::optional<bool> optionalBool(const boost::json::object& object, std::string_view key, const CodingPath& path);
std::optional<std::int64_t> optionalInt64(const boost::json::object& object, std::string_view key,
                                          const CodingPath& path);
std::optional<Timestamp> optionalDate(const boost::json::object& object, std::string_view key,
                                      const CodingPath& path);
std::optional<std::vector<std::string>> optionalStringArray(const boost::json::object& object, std::string_view key,
                                                            const CodingPath& path);

// Decodes every element of the array under `key` with `decode(value, path)`.
template <typename Decode>
auto requiredArray(const boost::json::object& object, std::string_view key, const CodingPath& path, Decode decode)
{
    CodingPath here(path, key);
    const auto& array = asArray(present(object, key, path), here);
    std::vector<decltype(decode(array[0], here))> result;
    result.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i)
        result.push_back(decode(array[i], CodingPath(here, i)));
    return result;
}

template <typename Decode>
auto optionalArray(const boost::json::object& object, std::string_view key, const CodingPath& path, Decode decode)
    -> std::optional<decltype(requiredArray(object, key, path, decode))>
{
    if (!optional(object, key))
        return std::nullopt;
    return requiredArray(object, key, path, decode);
}

// One object of a document and its path.
class Fields {
public:
    // Throws unless `value` is an object.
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
        const CodingPath base(path_);
        const CodingPath here(base, key);
        const auto& elements = asArray(*value, here);
        items.reserve(elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i)
            items.push_back(T::fromJSON(elements[i], CodingPath(here, i).text()));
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

// Parses a whole body (malformed JSON is dataCorrupted at the root) and decodes T::fromJSON from it.
template <typename T>
T decodeDocument(std::string_view bytes)
{
    return T::fromJSON(parseDocument(bytes), {});
}

} // namespace dorvane::kube::json
