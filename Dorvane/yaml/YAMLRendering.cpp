#include "Dorvane/yaml/YAMLRendering.h"

#include "Dorvane/components/LocalizedTextOrder.h"
#include "Platform/yaml/JsonBridge.h"
#include "Platform/yaml/ScalarResolver.h"
#include "Platform/yaml/Writer.h"
#include "Platform/yaml/YamlError.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace dorvane::editing {
namespace {

using client::JSONValue;

yaml::Node plainString(const std::string& text)
{
    const bool readsAsOtherType = yaml::matchPlain(text) != yaml::PlainMatch::none;
    return yaml::Node::scalar(text, readsAsOtherType ? yaml::ScalarStyle::singleQuoted : yaml::ScalarStyle::any);
}

std::string numberText(const JSONValue::Number& number)
{
    if (const auto* signedValue = std::get_if<std::int64_t>(&number.exact))
        return std::to_string(*signedValue);
    if (const auto* unsignedValue = std::get_if<std::uint64_t>(&number.exact))
        return std::to_string(*unsignedValue);
    return yaml::formatDouble(number.value);
}

yaml::Node mappingOf(const JSONValue::Object& members)
{
    // Canonically equivalent keys sort together, whichever way the server spelled them.
    std::vector<std::pair<std::string, const JSONValue::Object::value_type*>> sorted;
    sorted.reserve(members.size());
    for (const auto& member : members)
        sorted.emplace_back(components::canonicalText(member.first), &member);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    yaml::Node mapping = yaml::Node::mapping();
    auto& entries = mapping.entries();
    entries.reserve(sorted.size());
    for (const auto& [key, member] : sorted)
        entries.push_back(yaml::MappingEntry{plainString(member->first), yamlNode(member->second)});
    return mapping;
}

} // namespace

yaml::Node yamlNode(const JSONValue& value)
{
    switch (value.kind()) {
    case JSONValue::Kind::object:
        return mappingOf(*value.object());
    case JSONValue::Kind::array: {
        yaml::Node sequence = yaml::Node::sequence();
        for (const JSONValue& element : *value.array())
            sequence.items().push_back(yamlNode(element));
        return sequence;
    }
    case JSONValue::Kind::string: {
        const std::string& text = *value.string();
        if (text.find('\n') != std::string::npos)
            return yaml::Node::scalar(text, yaml::ScalarStyle::literal);
        return plainString(text);
    }
    case JSONValue::Kind::number:
        return yaml::Node::scalar(numberText(*value.number()));
    case JSONValue::Kind::boolean:
        return yaml::Node::scalar(*value.boolean() ? "true" : "false");
    case JSONValue::Kind::null:
        return yaml::Node::scalar("null");
    }
    return yaml::Node::scalar("null");
}

std::string writeYAMLDocument(const yaml::Node& root)
{
    yaml::WriteOptions options;
    options.indent = 2;
    options.width = 80;
    options.unicode = false;
    return yaml::writeDocument(root, options);
}

std::optional<std::string> yamlText(const JSONValue& value)
{
    try {
        return writeYAMLDocument(yamlNode(value));
    } catch (const yaml::YamlError&) {
        return std::nullopt;
    }
}

JSONValue withoutManagedFields(const JSONValue& object)
{
    const JSONValue* metadata = object.member("metadata");
    if (!metadata || !metadata->object() || !metadata->member("managedFields"))
        return object;
    JSONValue::Object members = *object.object();
    JSONValue::Object metadataMembers = *metadata->object();
    metadataMembers.erase("managedFields");
    members["metadata"] = JSONValue(std::move(metadataMembers));
    return JSONValue(std::move(members));
}

std::optional<std::string> renderYAML(const JSONValue& object, bool includeManagedFields)
{
    return yamlText(includeManagedFields ? object : withoutManagedFields(object));
}

} // namespace dorvane::editing
