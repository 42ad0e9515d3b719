#include "Platform/yaml/JsonBridge.h"

#include "Platform/yaml/ScalarResolver.h"
#include "Platform/yaml/YamlError.h"

#include <boost/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace dorvane::yaml {
namespace {

boost::json::value scalarToJson(const Node& node)
{
    const std::string& text = node.text();
    switch (resolveScalar(node)) {
    case ScalarType::null:
        return nullptr;
    case ScalarType::boolean:
        if (const auto value = parseBool(text))
            return *value;
        throw YamlError(YamlError::Kind::invalidValue, node.mark(), text, "boolean");
    case ScalarType::integer: {
        const auto value = parseInteger(text);
        if (!value)
            throw YamlError(YamlError::Kind::invalidValue, node.mark(), text, "integer");
        // Beyond 64 bits an integer is a double, and beyond a double's range not a number at all.
        if (const double* approximate = std::get_if<double>(&*value); approximate && !std::isfinite(*approximate))
            throw YamlError(YamlError::Kind::notRepresentable, node.mark(), text);
        return std::visit([](auto number) { return boost::json::value(number); }, *value);
    }
    case ScalarType::floating: {
        const auto value = parseFloat(text);
        if (!value)
            throw YamlError(YamlError::Kind::invalidValue, node.mark(), text, "number");
        if (!std::isfinite(*value))
            throw YamlError(YamlError::Kind::notRepresentable, node.mark(), text);
        return *value;
    }
    case ScalarType::string:
        break;
    }
    return boost::json::string(text);
}

Node stringScalar(std::string_view text, bool allowBlock)
{
    if (allowBlock && text.find('\n') != std::string_view::npos)
        return Node::scalar(std::string(text), ScalarStyle::literal);
    const bool readsAsAnotherType = matchPlain(text) != PlainMatch::none;
    return Node::scalar(std::string(text), readsAsAnotherType ? ScalarStyle::singleQuoted : ScalarStyle::any);
}

Node fromJsonAt(const boost::json::value& value, std::size_t depth, std::size_t maxDepth)
{
    if (depth > maxDepth)
        throw YamlError(YamlError::Kind::nestingLimit, {}, {}, {}, {}, maxDepth);
    switch (value.kind()) {
    case boost::json::kind::object: {
        Node mapping = Node::mapping();
        auto& entries = mapping.entries();
        entries.reserve(value.get_object().size());
        for (const auto& member : value.get_object())
            entries.push_back(MappingEntry{stringScalar(member.key(), false),
                                           fromJsonAt(member.value(), depth + 1, maxDepth)});
        return mapping;
    }
    case boost::json::kind::array: {
        Node sequence = Node::sequence();
        auto& items = sequence.items();
        items.reserve(value.get_array().size());
        for (const auto& item : value.get_array())
            items.push_back(fromJsonAt(item, depth + 1, maxDepth));
        return sequence;
    }
    case boost::json::kind::string:
        return stringScalar(value.get_string(), true);
    case boost::json::kind::int64:
        return Node::scalar(std::to_string(value.get_int64()));
    case boost::json::kind::uint64:
        return Node::scalar(std::to_string(value.get_uint64()));
    case boost::json::kind::double_:
        return Node::scalar(formatDouble(value.get_double()));
    case boost::json::kind::bool_:
        return Node::scalar(value.get_bool() ? "true" : "false");
    case boost::json::kind::null:
        return Node::scalar("null");
    }
    return Node();
}

bool isMergeKey(const Node& key)
{
    if (key.tag() == "tag:yaml.org,2002:merge")
        return true;
    const ScalarStyle style = key.scalarStyle();
    return key.tag().empty() && (style == ScalarStyle::plain || style == ScalarStyle::any) && key.text() == "<<";
}

// "<<: *base" or "<<: [*a, *b]" copies the members of those mappings that the mapping does not
// set itself; of several sources the earlier wins.
void merge(boost::json::object& object, const MappingEntry& entry, const std::unordered_set<std::string_view>& ownKeys)
{
    std::vector<const Node*> sources;
    if (entry.value.isMapping()) {
        sources.push_back(&entry.value);
    } else if (entry.value.isSequence()) {
        for (const Node& item : entry.value.items())
            sources.push_back(&item);
    }
    if (sources.empty() || std::any_of(sources.begin(), sources.end(), [](const Node* n) { return !n->isMapping(); }))
        throw YamlError(YamlError::Kind::invalidMerge, entry.key.mark());
    for (const Node* source : sources) {
        boost::json::value members = toJson(*source);
        for (auto& member : members.get_object()) {
            if (!ownKeys.contains(member.key()) && !object.contains(member.key()))
                object.emplace(member.key(), std::move(member.value()));
        }
    }
}

boost::json::value mappingToJson(const Node& node)
{
    const auto& entries = node.entries();
    std::unordered_set<std::string_view> ownKeys;
    for (const MappingEntry& entry : entries) {
        if (!isMergeKey(entry.key))
            ownKeys.insert(entry.key.text());
    }
    boost::json::object object;
    object.reserve(entries.size());
    for (const MappingEntry& entry : entries) {
        if (isMergeKey(entry.key))
            merge(object, entry, ownKeys);
        else
            object.insert_or_assign(entry.key.text(), toJson(entry.value));
    }
    return object;
}

} // namespace

boost::json::value toJson(const Node& node)
{
    switch (node.kind()) {
    case NodeKind::scalar:
        return scalarToJson(node);
    case NodeKind::sequence: {
        boost::json::array array;
        array.reserve(node.items().size());
        for (const Node& item : node.items())
            array.push_back(toJson(item));
        return array;
    }
    case NodeKind::mapping:
        return mappingToJson(node);
    }
    return nullptr;
}

Node fromJson(const boost::json::value& value, std::size_t maxDepth) { return fromJsonAt(value, 0, maxDepth); }

std::string formatDouble(double value)
{
    if (std::isnan(value))
        return ".nan";
    if (std::isinf(value))
        return value > 0 ? ".inf" : "-.inf";
    if (std::fabs(value) < 1e15 && std::round(value) == value)
        return std::to_string(static_cast<std::int64_t>(value));
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    if (text.find_first_of(".e") == std::string_view::npos) {
        // A whole number of 16 digits or more: keep it a float when read back.
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
        text = std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
    }
    return std::string(text);
}

} // namespace dorvane::yaml
