// Small helpers over Boost.JSON for reading objects by dotted paths and writing them as the API server does.
#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kubetest::json {

// The value at a dotted path ("spec.template.spec"), or null when a step is missing.
const boost::json::value* find(const boost::json::object& object, std::string_view path);
const boost::json::object* findObject(const boost::json::object& object, std::string_view path);
const boost::json::array* findArray(const boost::json::object& object, std::string_view path);
// Text at the path, or `fallback` when missing or not a string.
std::string text(const boost::json::object& object, std::string_view path, std::string_view fallback = "");
std::optional<std::int64_t> integer(const boost::json::object& object, std::string_view path);
bool boolean(const boost::json::object& object, std::string_view path);
// The value as an object, or null when it is none.
const boost::json::object* asObject(const boost::json::value& value);
// ASCII lower case, as HTTP names and media types compare.
std::string lowerCase(std::string text);
// The object at the path, created (with the steps before it) when missing.
boost::json::object& ensureObject(boost::json::object& object, std::string_view path);

// Serialises like Go's encoder: "<", ">", "&", U+2028 and U+2029 escaped. An object or array is written
// in place, not copied into a value first.
std::string write(const boost::json::value& value);
std::string write(const boost::json::object& object);
std::string write(const boost::json::array& array);
// The same text appended to `out`, so that a large document can be written piece by piece.
void append(std::string& out, const boost::json::value& value);
void append(std::string& out, const boost::json::object& object);
void append(std::string& out, const boost::json::array& array);
void appendString(std::string& out, std::string_view text);   // as a JSON string

// RFC 3339 with second precision in UTC, and back (nullopt when unparsable).
std::string timestamp(std::chrono::system_clock::time_point time);
std::optional<std::chrono::system_clock::time_point> parseTimestamp(std::string_view text);
std::string now();

std::string randomUid();
std::string base64(std::string_view bytes);
std::optional<std::string> unbase64(std::string_view text);

}  // namespace kubetest::json
