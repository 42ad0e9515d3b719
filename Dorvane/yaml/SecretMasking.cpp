#include "Dorvane/yaml/SecretMasking.h"

#include "Dorvane/yaml/YAMLRendering.h"
#include "Platform/yaml/Reader.h"

namespace dorvane::editing {

namespace {

using client::JSONValue;

constexpr std::string_view maskedFields[] = {"data", "stringData"};

std::map<std::string, std::string, std::less<>> stringMembers(const JSONValue* value)
{
    std::map<std::string, std::string, std::less<>> out;
    if (!value || !value->object())
        return out;
    for (const auto& [key, member] : *value->object()) {
        if (const std::string* text = member.string())
            out.emplace(key, *text);
    }
    return out;
}

} // namespace

SecretMasking::UnknownMaskedKey::UnknownMaskedKey(const std::string& field, const std::string& key)
    : std::runtime_error("The draft holds the placeholder " + std::string(maskText) + " under " + field + "." + key +
                         ", which has no stored value to keep. Reveal the values, or enter the new value.")
{
}

bool SecretMasking::masks(const client::ResourceKind& kind) { return kind.group.empty() && kind.resource == "secrets"; }

JSONValue SecretMasking::masked(const JSONValue& object)
{
    if (!object.object())
        return object;
    JSONValue::Object members = *object.object();
    for (std::string_view field : maskedFields) {
        auto found = members.find(field);
        if (found == members.end() || !found->second.object())
            continue;
        JSONValue::Object values = *found->second.object();
        for (auto& [key, value] : values) {
            if (value.string())
                value = JSONValue(std::string(maskText));
        }
        found->second = JSONValue(std::move(values));
    }
    return JSONValue(std::move(members));
}

SecretMasking::Values SecretMasking::valuesOf(const JSONValue& object)
{
    return Values{stringMembers(object.member("data")), stringMembers(object.member("stringData"))};
}

std::string SecretMasking::restored(const std::string& draft, const Values& values)
{
    std::optional<yaml::Node> document = yaml::readDocument(draft);
    if (!document || !document->isMapping())
        return draft;
    bool changed = false;
    for (std::string_view field : maskedFields) {
        yaml::Node* members = document->find(field);
        if (!members || !members->isMapping())
            continue;
        const auto& stored = field == "data" ? values.data : values.stringData;
        for (yaml::MappingEntry& entry : members->entries()) {
            const std::string* text = entry.value.scalarText();
            if (!text || *text != maskText || !entry.key.scalarText())
                continue;
            const std::string& key = entry.key.text();
            auto found = stored.find(key);
            if (found == stored.end())
                throw UnknownMaskedKey(std::string(field), key);
            entry.value = yamlNode(JSONValue(found->second));
            changed = true;
        }
    }
    return changed ? writeYAMLDocument(*document) : draft;
}

} // namespace dorvane::editing
