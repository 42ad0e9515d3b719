#include "Platform/kube/models/JsonFields.h"

#include <boost/json/parse.hpp>

#include <limits>

namespace dorvane::kube::json {

namespace {

using Kind = DecodingError::Kind;

const char* typeName(const boost::json::value& value)
{
    switch (value.kind()) {
    case boost::json::kind::null: return "null";
    case boost::json::kind::bool_: return "a bool";
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_: return "a number";
    case boost::json::kind::string: return "a string";
    case boost::json::kind::array: return "an array";
    case boost::json::kind::object: return "an object";
    }
    return "a value";
}

[[noreturn]] void mismatch(const std::string& path, const char* expected, const boost::json::value& found)
{
    throw DecodingError(Kind::typeMismatch, path, std::string("Expected ") + expected + ", got " + typeName(found));
}

const boost::json::object& asObject(const boost::json::value& value, const std::string& path)
{
    if (!value.is_object())
        mismatch(path, "an object", value);
    return value.get_object();
}

} // namespace

Fields::Fields(const boost::json::value& value, std::string path)
    : object_(asObject(value, path)), path_(std::move(path))
{
}

std::string Fields::pathOf(std::string_view key) const
{
    return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

const boost::json::value* Fields::find(std::string_view key) const
{
    const auto* value = object_.if_contains(key);
    return value && !value->is_null() ? value : nullptr;
}

std::string Fields::requiredString(std::string_view key) const
{
    const auto* value = object_.if_contains(key);
    if (!value)
        throw DecodingError(Kind::keyNotFound, pathOf(key), "No value for key \"" + std::string(key) + "\"");
    if (value->is_null())
        throw DecodingError(Kind::valueNotFound, pathOf(key), "Expected a string, got null");
    if (!value->is_string())
        mismatch(pathOf(key), "a string", *value);
    return std::string(value->get_string());
}

std::optional<std::string> Fields::optionalString(std::string_view key) const
{
    const auto* value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        mismatch(pathOf(key), "a string", *value);
    return std::string(value->get_string());
}

std::optional<bool> Fields::optionalBool(std::string_view key) const
{
    const auto* value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_bool())
        mismatch(pathOf(key), "a bool", *value);
    return value->get_bool();
}

std::optional<std::int64_t> Fields::optionalInt64(std::string_view key) const
{
    const auto* value = find(key);
    if (!value)
        return std::nullopt;
    if (value->is_int64())
        return value->get_int64();
    if (value->is_uint64() && value->get_uint64() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(value->get_uint64());
    if (value->is_number())
        throw DecodingError(Kind::dataCorrupted, pathOf(key), "Expected a whole number that fits in 64 bits");
    mismatch(pathOf(key), "a number", *value);
}

std::optional<Timestamp> Fields::optionalDate(std::string_view key) const
{
    const auto* value = find(key);
    if (!value)
        return std::nullopt;
    return decodeDate(*value, pathOf(key));
}

std::vector<std::string> Fields::stringArray(std::string_view key) const
{
    std::vector<std::string> strings;
    const auto* value = find(key);
    if (!value)
        return strings;
    if (!value->is_array())
        mismatch(pathOf(key), "an array", *value);
    const auto& array = value->get_array();
    for (std::size_t i = 0; i < array.size(); ++i) {
        if (!array[i].is_string())
            mismatch(pathOf(key) + "[" + std::to_string(i) + "]", "a string", array[i]);
        strings.emplace_back(array[i].get_string());
    }
    return strings;
}

std::map<std::string, std::string> Fields::stringMap(std::string_view key) const
{
    std::map<std::string, std::string> strings;
    const auto* value = find(key);
    if (!value)
        return strings;
    for (const auto& member : asObject(*value, pathOf(key))) {
        if (!member.value().is_string())
            mismatch(pathOf(key) + "." + std::string(member.key()), "a string", member.value());
        strings.emplace(std::string(member.key()), std::string(member.value().get_string()));
    }
    return strings;
}

Timestamp decodeDate(const boost::json::value& value, const std::string& path)
{
    if (!value.is_string())
        mismatch(path, "a string", value);
    const std::string_view text = value.get_string();
    if (auto instant = parseIso8601(text))
        return *instant;
    throw DecodingError(Kind::dataCorrupted, path, "Expected ISO8601 date, got " + std::string(text));
}

boost::json::value parseDocument(std::string_view bytes)
{
    boost::system::error_code error;
    auto value = boost::json::parse(bytes, error);
    if (error)
        throw DecodingError(Kind::dataCorrupted, {}, "The given data was not valid JSON: " + error.message());
    return value;
}

} // namespace dorvane::kube::json
