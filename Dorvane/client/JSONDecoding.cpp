#include "Dorvane/client/JSONDecoding.h"

#include <boost/json/parse.hpp>

#include <limits>

namespace dorvane::client::json {

std::string CodingPath::text() const
{
    if (!parent_)
        return {};
    std::string head = parent_->text();
    if (isIndex_)
        return head + "[" + std::to_string(index_) + "]";
    return head.empty() ? std::string(key_) : head + "." + std::string(key_);
}

void fail(DecodingError::Kind kind, const CodingPath& path, std::string debugDescription)
{
    throw DecodingError(kind, path.text(), std::move(debugDescription));
}

namespace {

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
        fail(DecodingError::Kind::valueNotFound, path, std::string("Expected ") + expected + " but found null");
    fail(DecodingError::Kind::typeMismatch, path,
         std::string("Expected ") + expected + " but found " + typeName(value));
}

} // namespace

boost::json::value parseDocument(std::string_view bytes)
{
    boost::system::error_code error;
    auto value = boost::json::parse(bytes, error);
    if (error)
        fail(DecodingError::Kind::dataCorrupted, CodingPath(), "The given data was not valid JSON: " + error.message());
    return value;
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
    if (value.is_uint64() && value.get_uint64() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return std::int64_t(value.get_uint64());
    if (value.is_double()) {
        const double d = value.get_double();
        if (d == double(std::int64_t(d)) && d >= -9.2e18 && d <= 9.2e18)
            return std::int64_t(d);
        fail(DecodingError::Kind::dataCorrupted, path, "Number does not fit a 64-bit integer");
    }
    if (value.is_uint64())
        fail(DecodingError::Kind::dataCorrupted, path, "Number does not fit a 64-bit integer");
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

const boost::json::value& required(const boost::json::object& object, std::string_view key, const CodingPath& path)
{
    const auto* member = object.if_contains(key);
    if (!member)
        fail(DecodingError::Kind::keyNotFound, path, "No value associated with key \"" + std::string(key) + "\"");
    if (member->is_null())
        fail(DecodingError::Kind::valueNotFound, CodingPath(path, key), "Expected a value but found null");
    return *member;
}

const boost::json::value* optional(const boost::json::object& object, std::string_view key)
{
    const auto* member = object.if_contains(key);
    return member && !member->is_null() ? member : nullptr;
}

std::string requiredString(const boost::json::object& object, std::string_view key, const CodingPath& path)
{
    return asString(required(object, key, path), CodingPath(path, key));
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
    return asBool(required(object, key, path), CodingPath(path, key));
}

std::optional<std::int64_t> optionalInt64(const boost::json::object& object, std::string_view key,
                                          const CodingPath& path)
{
    if (const auto* member = optional(object, key))
        return asInt64(*member, CodingPath(path, key));
    return std::nullopt;
}

std::optional<std::vector<std::string>> optionalStringArray(const boost::json::object& object, std::string_view key,
                                                            const CodingPath& path)
{
    if (const auto* member = optional(object, key))
        return asStringArray(*member, CodingPath(path, key));
    return std::nullopt;
}

} // namespace dorvane::client::json
