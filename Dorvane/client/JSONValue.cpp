/*
 * Converts between Boost.JSON values and JSONValue, and gives JSONValue its lookups, texts, hash
 * and equality. Text enters through parse and fromJSON and leaves through toJSON and serialized,
 * with both directions recursing into objects and arrays. The switches rely on kind(), which casts
 * the variant's index, so the Kind enumerators must stay in the same order as the variant's
 * alternatives. A number holds a double and sometimes an exact integer: writing and equality
 * prefer the integer, while hashing and display use the double.
 */
#include "Dorvane/client/JSONValue.h"
#include "Dorvane/client/CLocale.h"

#include "Dorvane/client/JSONDecoding.h"

#include <boost/json/serialize.hpp>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace dorvane::client {

namespace {

// Folds one hash into the running seed. The shifted seed takes part in the mix, so the order of
// calls matters; unsigned overflow simply wraps.
void combine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

std::string numberText(double value)
{
    // The 1e15 bound keeps the cast to long long in range and gives whole numbers plain digits:
    // 3.0 becomes "3". Anything else takes the shortest form that reads back as the same double,
    // so 0.5 stays "0.5" and 1e15 becomes "1e+15".
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 1e15) {
        const auto integer = static_cast<long long>(value);
        return std::to_string(integer);
    }
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

bool exactEqual(const JSONValue::Number& a, const JSONValue::Number& b)
{
    // Two exact integers compare exactly, so neighbours above 2^53 stay apart.
    if (a.exact.index() != 0 && b.exact.index() != 0) {
        // Pairs the sign with the 64-bit pattern, so signed 5 and unsigned 5 match, while -1 does
        // not match 18446744073709551615 although their bits are the same.
        auto asWide = [](const JSONValue::Number& n) -> std::pair<bool, std::uint64_t> {
            if (auto* s = std::get_if<std::int64_t>(&n.exact))
                return {*s < 0, std::uint64_t(*s)};
            return {false, std::get<std::uint64_t>(n.exact)};
        };
        return asWide(a) == asWide(b);
    }
    // With an exact integer on one side at most, only the doubles can be compared, so an integer 7
    // equals a double 7.0.
    return a.value == b.value;
}

} // namespace

JSONValue JSONValue::fromJSON(const boost::json::value& value)
{
    switch (value.kind()) {
    case boost::json::kind::null: return JSONValue();
    case boost::json::kind::bool_: return JSONValue(value.get_bool());
    case boost::json::kind::int64: return JSONValue(value.get_int64());
    case boost::json::kind::uint64: return JSONValue(value.get_uint64());
    case boost::json::kind::double_: return JSONValue(value.get_double());
    case boost::json::kind::string: return JSONValue(std::string(value.get_string()));
    case boost::json::kind::object: {
        Object members;
        for (const auto& member : value.get_object())
            members.insert_or_assign(std::string(member.key()), fromJSON(member.value()));
        return JSONValue(std::move(members));
    }
    case boost::json::kind::array: {
        Array elements;
        elements.reserve(value.get_array().size());
        for (const auto& element : value.get_array())
            elements.push_back(fromJSON(element));
        return JSONValue(std::move(elements));
    }
    }
    // Reached only when the kind is none of the enumerators above, since each of those cases
    // returns.
    json::fail(DecodingError::Kind::dataCorrupted, json::CodingPath(), "Unsupported JSON value");
}

JSONValue JSONValue::parse(std::string_view text) { return fromJSON(json::parseDocument(text)); }

boost::json::value JSONValue::toJSON() const
{
    switch (kind()) {
    case Kind::string: return boost::json::value(*string());
    case Kind::number: {
        const auto& n = *number();
        // The exact integer goes first because the double may have lost digits: 9007199254740993
        // is held as 9007199254740992 in value, and writing that would change the number.
        if (auto* s = std::get_if<std::int64_t>(&n.exact))
            return boost::json::value(*s);
        if (auto* u = std::get_if<std::uint64_t>(&n.exact))
            return boost::json::value(*u);
        // An integral double within the exact range is written as an integer, not as "7E0".
        if (std::trunc(n.value) == n.value && std::fabs(n.value) < 9007199254740992.0)
            return boost::json::value(static_cast<std::int64_t>(n.value));
        return boost::json::value(n.value);
    }
    case Kind::boolean: return boost::json::value(*boolean());
    case Kind::object: {
        boost::json::object result;
        for (const auto& [key, member] : *object())
            result.emplace(key, member.toJSON());
        return result;
    }
    case Kind::array: {
        boost::json::array result;
        result.reserve(array()->size());
        for (const auto& element : *array())
            result.push_back(element.toJSON());
        return result;
    }
    case Kind::null: break;
    }
    return nullptr;
}

std::string JSONValue::serialized() const { return boost::json::serialize(toJSON()); }

const JSONValue* JSONValue::member(std::string_view key) const
{
    const auto* members = object();
    if (!members)
        return nullptr;
    // The map's transparent comparator lets a string_view be looked up without building a string.
    // The returned pointer refers into this value's own map, so it must not outlive the value or
    // the entry.
    auto found = members->find(key);
    return found == members->end() ? nullptr : &found->second;
}

const JSONValue* JSONValue::path(std::initializer_list<std::string_view> keys) const
{
    const JSONValue* current = this;
    // Stops at the first key that is missing or whose holder is not an object. An empty list
    // returns this value itself.
    for (auto key : keys) {
        current = current->member(key);
        if (!current)
            return nullptr;
    }
    return current;
}

std::optional<double> JSONValue::doubleValue() const
{
    switch (kind()) {
    case Kind::number: return number()->value;
    case Kind::boolean: return *boolean() ? 1.0 : 0.0;
    case Kind::string: {
        const std::string& text = *string();
        // strtod would skip leading whitespace, so it is refused here; trailing characters are
        // caught by the end check below. Thus " 1" and "1 " both give no number.
        if (text.empty() || std::strchr(" \t\n\v\f\r", text.front()) || text.front() == '\0')
            return std::nullopt;
        char* end = nullptr;
        // The locale is passed explicitly, so the process locale cannot change which decimal
        // separator is accepted.
        const double value = strtod_l(text.c_str(), &end, cLocale());
        if (end != text.c_str() + text.size())
            return std::nullopt;
        return value;
    }
    default: return std::nullopt;
    }
}

// A cell shows scalars as their inline text and nested values inline, so the two texts agree.
std::string JSONValue::displayText() const { return inlineText(); }

std::string JSONValue::inlineText() const
{
    switch (kind()) {
    case Kind::string: return *string();
    case Kind::number: return numberText(number()->value);
    case Kind::boolean: return *boolean() ? "true" : "false";
    // Null adds no text, even inside a container: [1,null] is shown as "[1,]".
    case Kind::null: return {};
    case Kind::array: {
        std::string text = "[";
        bool first = true;
        for (const auto& element : *array()) {
            if (!first)
                text += ',';
            first = false;
            // Nested strings go in unquoted and unescaped, so ["a",{"b":1}] becomes "[a,{b:1}]".
            // The result is for display and cannot be parsed back.
            text += element.inlineText();
        }
        return text + "]";
    }
    case Kind::object: {
        // std::map orders keys by bytes, which is code-point order for UTF-8.
        std::string text = "{";
        bool first = true;
        for (const auto& [key, member] : *object()) {
            if (!first)
                text += ',';
            first = false;
            text += key;
            text += ':';
            text += member.inlineText();
        }
        return text + "}";
    }
    }
    return {};
}

// Must agree with operator==: equal values need equal hashes. The variant index seeds the hash, so
// each kind starts from a different input.
std::size_t JSONValue::hash() const
{
    std::size_t seed = std::hash<std::size_t>()(storage_.index());
    switch (kind()) {
    case Kind::string: combine(seed, std::hash<std::string>()(*string())); break;
    case Kind::number: {
        // Hashes the double and not the exact integer, because an integer 7 and a double 7.0
        // compare equal. Large neighbours that round to the same double share a hash, and equality
        // then tells them apart.
        double value = number()->value;
        if (value == 0)
            value = 0; // -0 hashes as +0
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        combine(seed, std::hash<std::uint64_t>()(bits));
        break;
    }
    case Kind::boolean: combine(seed, *boolean() ? 1 : 0); break;
    case Kind::object: {
        // Each key is mixed with its member's hash first and the results are joined by XOR, so the
        // order of the members has no influence.
        std::size_t members = 0;
        for (const auto& [key, member] : *object()) {
            std::size_t one = std::hash<std::string>()(key);
            combine(one, member.hash());
            members ^= one;
        }
        combine(seed, members);
        break;
    }
    case Kind::array:
        // Elements are combined in sequence, so [1,2] and [2,1] feed the seed differently, in line
        // with equality, which compares position by position.
        combine(seed, array()->size());
        for (const auto& element : *array())
            combine(seed, element.hash());
        break;
    case Kind::null: break;
    }
    return seed;
}

bool operator==(const JSONValue& a, const JSONValue& b)
{
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case JSONValue::Kind::string: return *a.string() == *b.string();
    case JSONValue::Kind::number: return exactEqual(*a.number(), *b.number());
    case JSONValue::Kind::boolean: return *a.boolean() == *b.boolean();
    case JSONValue::Kind::object: return *a.object() == *b.object();
    case JSONValue::Kind::array: return *a.array() == *b.array();
    case JSONValue::Kind::null: return true;
    }
    return false;
}

} // namespace dorvane::client
