#include "Platform/kube/models/JsonFields.h"

#include "Platform/json/JsonParseOptions.h"

#include <boost/json/parse.hpp>

#include <limits>

namespace dorvane::kube::json {

namespace {

using Kind = DecodingError::Kind;

const char* typeName(const boost::json::value& value)
{
    switch (value.kind()) {
    case boost::json::kind::null: return "null";
    case boost::json::kind::bool_: return "a boolean";
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_: return "a number";
    case boost::json::kind::string: return "a string";
    case boost::json::kind::array: return "an array";
    case boost::json::kind::object: return "an object";
    }
    return "a value";
}

[[noreturn]] void mismatch(const boost::json::value& value, const CodingPath& path, const char* expected)
{
    if (value.is_null())
        fail(Kind::valueNotFound, path, std::string("Expected ") + expected + " but found null");
    fail(Kind::typeMismatch, path, std::string("Expected ") + expected + " but found " + typeName(value));
}

[[noreturn]] void doesNotFit(const CodingPath& path)
{
    fail(Kind::dataCorrupted, path, "Number does not fit a 64-bit integer");
}

} // namespace

void fail(DecodingError::Kind kind, const CodingPath& path, std::string debugDescription)
{
    throw DecodingError(kind, path.text(), std::move(debugDescription));
}

void failMissingKey(std::string_view key, const CodingPath& path)
{
    fail(Kind::keyNotFound, path, "No value associated with key \"" + std::string(key) + "\"");
}

boost::json::value parseDocument(std::string_view bytes)
{
    boost::system::error_code error;
    auto value = boost::json::parse(bytes, error, {}, jsonParseOptions());
    if (error)
        failInvalidJSON(error);
    return value;
}

void failInvalidJSON(const boost::system::error_code& error)
{
    fail(Kind::dataCorrupted, CodingPath(), "The given data was not valid JSON: " + error.message());
}

const boost::json::object& asObject(const boost::json::value& value, const CodingPath& path)
{
    if (!value.is_object())
        mismatch(value, path, "an object");
    return value.get_object();
}

const boost::json::array& asArray(const boost::json::value& value, const CodingPath& path)
{
    if (!value.is_array())
        mismatch(value, path, "an array");
    return value.get_array();
}

std::string asString(const boost::json::value& value, const CodingPath& path)
{
    if (!value.is_string())
        mismatch(value, path, "a string");
    return std::string(value.get_string());
}

bool asBool(const boost::json::value& value, const CodingPath& path)
{
    if (!value.is_bool())
        mismatch(value, path, "a boolean");
    return value.get_bool();
}

std::int64_t asInt64(const boost::json::value& value, const CodingPath& path)
{
    if (value.is_int64())
        return value.get_int64();
    if (value.is_uint64()) {
        if (value.get_uint64() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            doesNotFit(path);
        return std::int64_t(value.get_uint64());
    }
    if (value.is_double()) {
        // The range test comes first: converting a double outside it to an integer is undefined.
        const double d = value.get_double();
        constexpr double limit = 9223372036854775808.0; // 2^63
        if (!(d >= -limit && d < limit) || d != double(std::int64_t(d)))
            doesNotFit(path);
        return std::int64_t(d);
    }
    mismatch(value, path, "an integer");
}

std::vector<std::string> asStringArray(const boost::json::value& value, const CodingPath& path)
{
    const auto& array = asArray(value, path);
    std::vector<std::string> result;
    result.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i)
        result.push_back(asString(array[i], CodingPath(path, i)));
    return result;
}

Timestamp decodeDate(const boost::json::value& value, const CodingPath& path)
{
    const std::string text = asString(value, path);
    if (auto instant = parseIso8601(text))
        return *instant;
    fail(Kind::dataCorrupted, path, "Expected ISO8601 date, got " + text);
}

Timestamp decodeDate(const boost::json::value& value, const std::string& path)
{
    return decodeDate(value, CodingPath(path));
}

const boost::json::value& present(const boost::json::object& object, std::string_view key, const CodingPath& path)
{
    const auto* member = object.if_contains(key);
    if (!member)
        failMissingKey(key, path);
    return *member;
}

const boost::json::value& required(const boost::json::object& object, std::string_view key, const CodingPath& path)
{
    const auto& member = present(object, key, path);
    if (member.is_null())
        fail(Kind::valueNotFound, CodingPath(path, key), "Expected a value but found null");
    return member;
}

const boost::json::value* optional(const boost::json::object& object, std::string_view key)
{
    const auto* member = object.if_contains(key);
    return member && !member->is_null() ? member : nullptr;
}

std::string requiredString(const boost::json::object& object, std::string_view key, const CodingPath& path)
{
    return asString(present(object, key, path), CodingPath(path, key));
}

std::optional<std::string> optionalString(const boost::json::object& object, std::string_view key,
                                          const CodingPath& path)
{
    if (const auto* member = optional(object, key))
        return asString(*member, CodingPath(path, key));
    return std::nullopt;
}

bool requiredBool(const boost::json::object& object, std::string_view key, const CodingPath& path)
{
    return asBool(present(object, key, path), CodingPath(path, key));
}

std::optional<bool> optionalBool(const boost::json::object& object, std::string_view key, const CodingPath& path)
{
    if (const auto* member = optional(object, key))
        return asBool(*member, CodingPath(path, key));
    return std::nullopt;
}

std::optional<std::int64_t> optionalInt64(const boost::json::object& object, std::string_view key,
                                          const CodingPath& path)
{
    if (const auto* member = optional(object, key))
        return asInt64(*member, CodingPath(path, key));
    return std::nullopt;
}

std::optional<Timestamp> optionalDate(const boost::json::object& object, std::string_view key,
                                      const CodingPath& path)
{
    if (const auto* member = optional(object, key))
        return decodeDate(*member, CodingPath(path, key));
    return std::nullopt;
}

std::optional<std::vector<std::string>> optionalStringArray(const boost::json::object& object, std::string_view key,
                                                            const CodingPath& path)
{
    if (const auto* member = optional(object, key))
        return asStringArray(*member, CodingPath(path, key));
    return std::nullopt;
}

Fields::Fields(const boost::json::value& value, std::string path)
    : object_(asObject(value, CodingPath(path))), path_(std::move(path))
{
}

std::string Fields::pathOf(std::string_view key) const
{
    const CodingPath base(path_);
    return CodingPath(base, key).text();
}

const boost::json::value* Fields::find(std::string_view key) const
{
    return optional(object_, key);
}

std::string Fields::requiredString(std::string_view key) const
{
    return json::requiredString(object_, key, CodingPath(path_));
}

std::optional<std::string> Fields::optionalString(std::string_view key) const
{
    return json::optionalString(object_, key, CodingPath(path_));
}

std::optional<bool> Fields::optionalBool(std::string_view key) const
{
    return json::optionalBool(object_, key, CodingPath(path_));
}

std::optional<std::int64_t> Fields::optionalInt64(std::string_view key) const
{
    return json::optionalInt64(object_, key, CodingPath(path_));
}

std::optional<Timestamp> Fields::optionalDate(std::string_view key) const
{
    return json::optionalDate(object_, key, CodingPath(path_));
}

std::vector<std::string> Fields::stringArray(std::string_view key) const
{
    return json::optionalStringArray(object_, key, CodingPath(path_)).value_or(std::vector<std::string>{});
}

std::map<std::string, std::string> Fields::stringMap(std::string_view key) const
{
    std::map<std::string, std::string> strings;
    const auto* value = find(key);
    if (!value)
        return strings;
    const CodingPath base(path_);
    const CodingPath here(base, key);
    for (const auto& member : asObject(*value, here))
        strings.emplace(std::string(member.key()), asString(member.value(), CodingPath(here, member.key())));
    return strings;
}

} // namespace dorvane::kube::json
