// A JSON value of any shape, for data without a typed model: table cells, whole objects, patch bodies.
//
// Numbers are doubles for comparison, sorting and display, but an integer read from JSON keeps its
// exact value as well, so that a value read and written back is the same text (a resourceVersion or a
// large integer field is never corrupted by a round trip through double).
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dorvane::client {

class JSONValue {
public:
    enum class Kind { string, number, boolean, object, array, null };

    using Object = std::map<std::string, JSONValue, std::less<>>;
    using Array = std::vector<JSONValue>;

    struct Number {
        double value = 0;
        // The exact integer the JSON text spelled, when it was one.
        std::variant<std::monostate, std::int64_t, std::uint64_t> exact;
    };

    JSONValue() : storage_(nullptr) {}
    JSONValue(std::nullptr_t) : storage_(nullptr) {}
    JSONValue(std::string text) : storage_(std::move(text)) {}
    JSONValue(const char* text) : storage_(std::string(text)) {}
    JSONValue(double number) : storage_(Number{number, {}}) {}
    JSONValue(std::int64_t integer) : storage_(Number{double(integer), integer}) {}
    JSONValue(int integer) : JSONValue(std::int64_t(integer)) {}
    JSONValue(std::uint64_t integer) : storage_(Number{double(integer), integer}) {}
    JSONValue(bool flag) : storage_(flag) {}
    JSONValue(Object members) : storage_(std::move(members)) {}
    JSONValue(Array elements) : storage_(std::move(elements)) {}

    // Reading from JSON never fails for a parsed value; `parse` fails with a DecodingError on bad text.
    static JSONValue fromJSON(const boost::json::value& value);
    static JSONValue parse(std::string_view text);
    boost::json::value toJSON() const;
    std::string serialized() const;

    Kind kind() const { return Kind(storage_.index()); }
    bool isNull() const { return kind() == Kind::null; }
    const std::string* string() const { return std::get_if<std::string>(&storage_); }
    const Number* number() const { return std::get_if<Number>(&storage_); }
    const bool* boolean() const { return std::get_if<bool>(&storage_); }
    const Object* object() const { return std::get_if<Object>(&storage_); }
    const Array* array() const { return std::get_if<Array>(&storage_); }

    // The member under `key` of an object; nullptr for every other case or a missing key.
    const JSONValue* member(std::string_view key) const;
    // Walks members one key after another ({"metadata", "name"}).
    const JSONValue* path(std::initializer_list<std::string_view> keys) const;

    std::optional<double> doubleValue() const;
    // The one-line text a table cell shows.
    std::string displayText() const;
    // The recursive inline text of nested values: no quotes, keys sorted, no spaces.
    std::string inlineText() const;

    std::size_t hash() const;
    friend bool operator==(const JSONValue& a, const JSONValue& b);

private:
    std::variant<std::string, Number, bool, Object, Array, std::nullptr_t> storage_;
};

} // namespace dorvane::client

template <>
struct std::hash<dorvane::client::JSONValue> {
    std::size_t operator()(const dorvane::client::JSONValue& value) const { return value.hash(); }
};
