// Small readers that decode typed records from Boost.JSON values with a coding path for errors.
//
// Rules shared by every model: keys match exactly; a required key must be present, not null and of
// the stated type; an optional key that is missing or null is absent, but present with another type
// fails the whole document; unknown keys are ignored.
#pragma once

#include "Dorvane/client/DecodingError.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::client::json {

// Where a value sits in its document, built on the stack and turned into text only on failure.
class CodingPath {
public:
    CodingPath() = default;
    CodingPath(const CodingPath& parent, std::string_view key) : parent_(&parent), key_(key) {}
    CodingPath(const CodingPath& parent, std::size_t index) : parent_(&parent), index_(index), isIndex_(true) {}
    std::string text() const;

private:
    const CodingPath* parent_ = nullptr;
    std::string_view key_;
    std::size_t index_ = 0;
    bool isIndex_ = false;
};

[[noreturn]] void fail(DecodingError::Kind kind, const CodingPath& path, std::string debugDescription);

// Parses a whole body; malformed JSON is a dataCorrupted error at the root.
boost::json::value parseDocument(std::string_view bytes);

const boost::json::object& asObject(const boost::json::value& value, const CodingPath& path);
const boost::json::array& asArray(const boost::json::value& value, const CodingPath& path);
std::string asString(const boost::json::value& value, const CodingPath& path);
bool asBool(const boost::json::value& value, const CodingPath& path);
std::int64_t asInt64(const boost::json::value& value, const CodingPath& path);
std::vector<std::string> asStringArray(const boost::json::value& value, const CodingPath& path);

// The member under `key`; throws keyNotFound when missing, valueNotFound when null.
const boost::json::value& required(const boost::json::object& object, std::string_view key, const CodingPath& path);
// The member under `key`, or nullptr when missing or null.
const boost::json::value* optional(const boost::json::object& object, std::string_view key);

std::string requiredString(const boost::json::object& object, std::string_view key, const CodingPath& path);
std::optional<std::string> optionalString(const boost::json::object& object, std::string_view key,
                                          const CodingPath& path);
bool requiredBool(const boost::json::object& object, std::string_view key, const CodingPath& path);
std::optional<std::int64_t> optionalInt64(const boost::json::object& object, std::string_view key,
                                          const CodingPath& path);
std::optional<std::vector<std::string>> optionalStringArray(const boost::json::object& object, std::string_view key,
                                                            const CodingPath& path);

// Decodes every element of the array under `key` with `decode(value, path)`.
template <typename Decode>
auto requiredArray(const boost::json::object& object, std::string_view key, const CodingPath& path, Decode decode)
{
    CodingPath here(path, key);
    const auto& array = asArray(required(object, key, path), here);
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

} // namespace dorvane::client::json
