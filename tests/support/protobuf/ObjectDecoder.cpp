#include "tests/support/protobuf/ObjectDecoder.h"

#include "tests/support/Json.h"
#include "tests/support/protobuf/MessageSchema.h"
#include "tests/support/protobuf/WireReader.h"

#include <boost/json.hpp>

#include <chrono>
#include <string>

namespace kubetest::protobuf {
namespace {

using boost::json::object;
using boost::json::value;

constexpr std::string_view magic("k8s\0", 4);

std::string_view bytesOf(const WireField& field, std::string_view name) {
    if (field.type != WireType::lengthDelimited) throw WireError("field " + std::string(name) + " is not length-delimited");
    return field.bytes;
}

std::uint64_t varintOf(const WireField& field, std::string_view name) {
    if (field.type != WireType::varint) throw WireError("field " + std::string(name) + " is not a varint");
    return field.value;
}

// The key and value of one map entry (fields 1 and 2).
std::pair<std::string, std::string_view> mapEntry(std::string_view bytes) {
    std::pair<std::string, std::string_view> entry;
    WireReader reader(bytes);
    while (auto field = reader.next()) {
        if (field->number == 1) entry.first = std::string(bytesOf(*field, "key"));
        else if (field->number == 2) entry.second = bytesOf(*field, "value");
    }
    return entry;
}

std::string firstText(std::string_view message) {
    WireReader reader(message);
    while (auto field = reader.next())
        if (field->number == 1) return std::string(bytesOf(*field, "string"));
    return {};
}

// Null for the zero time, which Go writes for an unset timestamp.
value timeOf(std::string_view message) {
    std::int64_t seconds = 0;
    WireReader reader(message);
    while (auto field = reader.next())
        if (field->number == 1) seconds = static_cast<std::int64_t>(varintOf(*field, "seconds"));
    if (seconds == 0) return nullptr;
    return value(json::timestamp(std::chrono::system_clock::time_point(std::chrono::seconds(seconds))));
}

value intOrStringOf(std::string_view message) {
    std::uint64_t type = 0;
    std::int64_t number = 0;
    std::string text;
    WireReader reader(message);
    while (auto field = reader.next()) {
        if (field->number == 1) type = varintOf(*field, "type");
        else if (field->number == 2) number = static_cast<std::int32_t>(varintOf(*field, "intVal"));
        else if (field->number == 3) text = std::string(bytesOf(*field, "strVal"));
    }
    if (type == 1) return value(text);
    return value(number);
}

object messageOf(std::string_view bytes, const MessageSpec& spec);

// One occurrence of a field as JSON; null when it holds the zero value that JSON leaves out.
value scalarOf(const WireField& field, const FieldSpec& spec) {
    switch (spec.kind) {
    case FieldKind::text: {
        auto text = bytesOf(field, spec.name);
        if (text.empty() && !spec.keepZero && !spec.repeated) return nullptr;
        return value(std::string(text));
    }
    case FieldKind::bytes: return value(json::base64(bytesOf(field, spec.name)));
    case FieldKind::integer: {
        // int32 negatives are sign-extended to ten bytes on the wire, so the cast restores them.
        auto number = static_cast<std::int64_t>(varintOf(field, spec.name));
        if (number == 0 && !spec.keepZero) return nullptr;
        return value(number);
    }
    case FieldKind::boolean: {
        bool on = varintOf(field, spec.name) != 0;
        if (!on && !spec.keepZero) return nullptr;
        return value(on);
    }
    case FieldKind::message: return value(messageOf(bytesOf(field, spec.name), *spec.message));
    case FieldKind::time: return timeOf(bytesOf(field, spec.name));
    case FieldKind::intOrString: return intOrStringOf(bytesOf(field, spec.name));
    default: return nullptr;
    }
}

void addMapEntry(object& out, const WireField& field, const FieldSpec& spec) {
    auto [key, bytes] = mapEntry(bytesOf(field, spec.name));
    auto& map = out[spec.name].is_object() ? out[spec.name].as_object() : out[spec.name].emplace_object();
    if (spec.kind == FieldKind::textMap) map[key] = std::string(bytes);
    else if (spec.kind == FieldKind::bytesMap) map[key] = json::base64(bytes);
    else map[key] = firstText(bytes);
}

object messageOf(std::string_view bytes, const MessageSpec& spec) {
    object out;
    WireReader reader(bytes);
    while (auto field = reader.next()) {
        const FieldSpec* fieldSpec = spec.field(field->number);
        if (!fieldSpec) continue;
        if (fieldSpec->kind == FieldKind::textMap || fieldSpec->kind == FieldKind::bytesMap ||
            fieldSpec->kind == FieldKind::quantityMap) {
            addMapEntry(out, *field, *fieldSpec);
            continue;
        }
        value item = scalarOf(*field, *fieldSpec);
        if (item.is_null()) continue;
        if (!fieldSpec->repeated) {
            out[fieldSpec->name] = std::move(item);
            continue;
        }
        auto& list = out[fieldSpec->name].is_array() ? out[fieldSpec->name].as_array() : out[fieldSpec->name].emplace_array();
        list.push_back(std::move(item));
    }
    return out;
}

}  // namespace

object decodeObject(std::string_view body, std::string_view urlApiVersion, std::string_view urlKind) {
    if (body.substr(0, magic.size()) != magic) throw WireError("the body does not start with the protobuf magic \"k8s\\0\"");
    std::string apiVersion(urlApiVersion);
    std::string kind(urlKind);
    std::string_view raw;
    WireReader envelope(body.substr(magic.size()));
    while (auto field = envelope.next()) {
        if (field->number == 1) {
            WireReader typeMeta(bytesOf(*field, "typeMeta"));
            while (auto meta = typeMeta.next()) {
                auto text = bytesOf(*meta, "typeMeta");
                if (text.empty()) continue;
                if (meta->number == 1) apiVersion = std::string(text);
                else if (meta->number == 2) kind = std::string(text);
            }
        } else if (field->number == 2) {
            raw = bytesOf(*field, "raw");
        }
    }
    const MessageSpec* spec = messageOfKind(apiVersion, kind);
    if (!spec) throw WireError("no kind \"" + kind + "\" is registered for version \"" + apiVersion + "\"");
    object decoded = messageOf(raw, *spec);
    object out;
    out["kind"] = kind;
    out["apiVersion"] = apiVersion;
    for (auto& [key, v] : decoded) out[key] = std::move(v);
    return out;
}

}  // namespace kubetest::protobuf
