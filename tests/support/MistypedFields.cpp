#include "tests/support/MistypedFields.h"

#include "tests/support/ApiError.h"
#include "tests/support/BuiltinSchemas.h"
#include "tests/support/Json.h"
#include "tests/support/ObjectValidation.h"

#include <boost/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

namespace kubetest {
namespace {

using boost::json::value;

// The first member, in document order as Go's decoder meets it, that its field's type cannot take.
struct Mismatch {
    const value* member;
    std::string goStruct;   // the innermost struct holding the field: "ConfigMap", "ObjectMeta", "Container"
    std::string path;       // the JSON field names from the root, without list indices: "data"
    std::string goType;     // "string", "bool", "map[string]string", "[]uint8"
    bool intoMap;           // the field itself is a map that got something else
};

std::string shortName(std::string_view definition) {
    return std::string(definition.substr(definition.rfind('.') + 1));
}

// Byte values are base64 text in a map of []byte.
bool holdsBytes(std::string_view definition, std::string_view field) {
    return (definition == "io.k8s.api.core.v1.Secret" && field == "data") ||
           (definition == "io.k8s.api.core.v1.ConfigMap" && field == "binaryData");
}

// The Go type of an integer field: the few counts of seconds and generations are int64, the rest int32.
std::string integerType(std::string_view field) {
    for (std::string_view wide : {"deletionGracePeriodSeconds", "generation", "activeDeadlineSeconds",
                                  "terminationGracePeriodSeconds", "observedGeneration"})
        if (field == wide) return "int64";
    return "int32";
}

bool fitsInteger(const value& member, std::string_view goType) {
    std::int64_t low = goType == "int32" ? INT32_MIN : INT64_MIN, high = goType == "int32" ? INT32_MAX : INT64_MAX;
    if (member.is_int64()) return member.as_int64() >= low && member.as_int64() <= high;
    if (member.is_uint64()) return member.as_uint64() <= static_cast<std::uint64_t>(high);
    // JSON has one number type: an integral double is an integer as Go's decoder reads it.
    if (member.is_double()) {
        double number = member.as_double();
        return std::trunc(number) == number && number >= static_cast<double>(low) && number <= static_cast<double>(high);
    }
    return false;
}

std::optional<Mismatch> scalarMismatch(const value& member, const schema::Definition& definition,
                                       const schema::Field& field, const std::string& path) {
    if (member.is_null()) return std::nullopt;
    std::string holder = shortName(definition.name);
    if (field.type == "string" && !member.is_string()) return Mismatch{&member, holder, path, "string", false};
    if (field.type == "boolean" && !member.is_bool()) return Mismatch{&member, holder, path, "bool", false};
    if (field.type == "integer") {
        std::string goType = integerType(field.name);
        if (!fitsInteger(member, goType)) return Mismatch{&member, holder, path, goType, false};
        return std::nullopt;
    }
    if (field.type != "map") return std::nullopt;
    std::string element = holdsBytes(definition.name, field.name) ? "[]uint8" : "string";
    if (!member.is_object()) return Mismatch{&member, holder, path, "map[string]" + element, true};
    for (const auto& [key, item] : member.as_object())
        if (!item.is_null() && !item.is_string()) return Mismatch{&item, holder, path, element, false};
    return std::nullopt;
}

std::optional<Mismatch> firstMismatch(const schema::Definition& definition, const boost::json::object& object,
                                      const std::string& path) {
    for (const auto& [key, member] : object) {
        const auto* field = definition.field(key);
        if (!field) continue;
        std::string here = path.empty() ? std::string(key) : path + "." + std::string(key);
        const auto* inner = schema::definitionOf(*field);
        if (field->array) {
            if (!member.is_array()) continue;
            for (const auto& item : member.as_array()) {
                std::optional<Mismatch> found;
                if (inner && item.is_object()) found = firstMismatch(*inner, item.as_object(), here);
                else if (!inner) found = scalarMismatch(item, definition, *field, here);
                if (found) return found;
            }
            continue;
        }
        if (inner) {
            if (member.is_object())
                if (auto found = firstMismatch(*inner, member.as_object(), here)) return found;
            continue;
        }
        if (auto found = scalarMismatch(member, definition, *field, here)) return found;
    }
    return std::nullopt;
}

std::optional<Mismatch> mismatchOf(const ResourceType& type, const boost::json::object& object) {
    if (type.custom) return std::nullopt;
    const auto* definition = schema::ofKind(type.group, type.version, type.kind);
    return definition ? firstMismatch(*definition, object, "") : std::nullopt;
}

// Go's name of a JSON value's type in an UnmarshalTypeError.
std::string jsonTypeName(const value& v) {
    if (v.is_string()) return "string";
    if (v.is_bool()) return "bool";
    if (v.is_array()) return "array";
    if (v.is_object()) return "object";
    return "number";
}

bool integral(const std::string& goType) { return goType == "int32" || goType == "int64"; }

std::string goFloat(double number);

std::string decoderError(const Mismatch& m) {
    std::string what = jsonTypeName(*m.member);
    // A number an integer cannot hold is named with its text.
    if (what == "number" && integral(m.goType))
        what += " " + (m.member->is_double() ? goFloat(m.member->as_double()) : boost::json::serialize(*m.member));
    return "json: cannot unmarshal " + what + " into Go struct field " + m.goStruct + "." + m.path + " of type " + m.goType;
}

// Go's kind of an unstructured value, as the converter names it.
std::string unstructuredKind(const value& v) {
    if (v.is_string()) return "string";
    if (v.is_bool()) return "bool";
    if (v.is_array()) return "slice";
    if (v.is_object()) return "map";
    return v.is_double() ? "float64" : "int64";
}

std::string converterError(const Mismatch& m) {
    std::string kind = unstructuredKind(*m.member);
    if (m.intoMap) return "cannot restore map from " + kind;
    // Bytes are a slice, which only a string (base64) or a list restores.
    if (m.goType == "[]uint8") return "cannot restore slice from " + kind;
    // Go casts an integer to a string and a fraction to an integer, which the converter refuses by name;
    // for the rest (a float or a bool to a string, a string to an integer) it has no conversion at all.
    if ((m.goType == "string" && kind == "int64") || (integral(m.goType) && kind == "float64"))
        return "cannot convert " + kind + " to " + m.goType;
    return "unrecognized type: " + m.goType;
}

// Go's %v of a float64: the shortest text that reads back, in exponent form from 1e21 on.
std::string goFloat(double number) {
    char text[64];
    double magnitude = number < 0 ? -number : number;
    auto format = magnitude != 0 && (magnitude >= 1e21 || magnitude < 1e-4) ? std::chars_format::scientific
                                                                             : std::chars_format::general;
    auto end = std::to_chars(text, text + sizeof text, number, format).ptr;
    std::string out(text, end);
    // Go writes the exponent with a sign and at least two digits: 1e+21, 1e-05.
    if (auto e = out.find('e'); e != std::string::npos) {
        std::string digits = out.substr(e + 1);
        char sign = digits[0] == '-' ? '-' : '+';
        if (digits[0] == '-' || digits[0] == '+') digits.erase(0, 1);
        if (digits.size() < 2) digits.insert(0, "0");
        out = out.substr(0, e + 1) + sign + digits;
    }
    return out;
}

// Go's %+v of a decoded JSON value: maps with sorted keys, lists spaced, strings bare.
std::string goFormat(const value& v) {
    if (v.is_object()) {
        std::vector<std::pair<std::string, const value*>> members;
        for (const auto& [key, member] : v.as_object()) members.emplace_back(std::string(key), &member);
        std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string out = "map[";
        for (std::size_t i = 0; i < members.size(); ++i)
            out += (i ? " " : "") + members[i].first + ":" + goFormat(*members[i].second);
        return out + "]";
    }
    if (v.is_array()) {
        std::string out = "[";
        for (std::size_t i = 0; i < v.as_array().size(); ++i) out += (i ? " " : "") + goFormat(v.as_array()[i]);
        return out + "]";
    }
    if (v.is_string()) return std::string(v.as_string());
    if (v.is_bool()) return v.as_bool() ? "true" : "false";
    if (v.is_null()) return "<nil>";
    if (v.is_double()) return goFloat(v.as_double());
    return boost::json::serialize(v);
}

// The patched object as the merge patch library writes it: compact, each map's keys sorted.
value sortedCopy(const value& v) {
    if (v.is_array()) {
        boost::json::array out;
        for (const auto& item : v.as_array()) out.push_back(sortedCopy(item));
        return out;
    }
    if (!v.is_object()) return v;
    std::vector<std::string> keys;
    for (const auto& [key, member] : v.as_object()) keys.emplace_back(key);
    std::sort(keys.begin(), keys.end());
    boost::json::object out;
    for (const auto& key : keys) out[key] = sortedCopy(v.as_object().at(key));
    return out;
}

}  // namespace

void refuseMistypedBody(const ResourceType& type, const boost::json::object& body) {
    auto mismatch = mismatchOf(type, body);
    if (!mismatch) return;
    throw ApiError::badRequest(type.kind + " in version \"" + type.version + "\" cannot be handled as a " + type.kind +
                               ": " + decoderError(*mismatch));
}

void refuseMistypedPatch(const ResourceType& type, const boost::json::object& patched, const value& patch,
                         bool strategic) {
    auto mismatch = mismatchOf(type, patched);
    if (!mismatch) return;
    std::string shown = strategic ? goFormat(patch) : json::write(sortedCopy(value(patched)));
    std::string message = "Invalid value: " + goQuoted(shown) + ": " + (strategic ? converterError(*mismatch) : decoderError(*mismatch));
    boost::json::object cause;
    cause["reason"] = "FieldValueInvalid";
    cause["message"] = message;
    cause["field"] = "patch";
    boost::json::object details;
    details["causes"] = boost::json::array{cause};
    // The patch handlers name neither kind nor object.
    throw ApiError(422, "Invalid", " \"\" is invalid: patch: " + message, details);
}

}  // namespace kubetest
