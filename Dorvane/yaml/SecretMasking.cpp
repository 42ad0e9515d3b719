#include "Dorvane/yaml/SecretMasking.h"

#include "Dorvane/yaml/YAMLRendering.h"
#include "Platform/async/FailureLog.h"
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

// The manifest an annotation's text holds, when it is the JSON of a Secret.
std::optional<JSONValue> embeddedSecret(std::string_view text)
{
    if (text.find("Secret") == std::string_view::npos)
        return std::nullopt;
    try {
        JSONValue manifest = JSONValue::parse(text);
        const JSONValue* kind = manifest.member("kind");
        if (kind && kind->string() && *kind->string() == "Secret")
            return manifest;
    } catch (...) {
        async::ignoreFailure("an annotation that is not JSON embeds no manifest");
    }
    return std::nullopt;
}

// A masked JSON manifest's values put back from the manifest it was masked from.
JSONValue restoredManifest(const JSONValue& draft, const JSONValue& original, const std::string& where)
{
    const SecretMasking::Values values = SecretMasking::valuesOf(original);
    JSONValue::Object members = *draft.object();
    for (std::string_view field : maskedFields) {
        auto found = members.find(field);
        if (found == members.end() || !found->second.object())
            continue;
        const auto& stored = field == "data" ? values.data : values.stringData;
        JSONValue::Object entries = *found->second.object();
        for (auto& [key, value] : entries) {
            if (!value.string() || *value.string() != SecretMasking::maskText)
                continue;
            auto known = stored.find(key);
            if (known == stored.end())
                throw SecretMasking::UnknownMaskedKey(where + "." + std::string(field), key);
            value = JSONValue(known->second);
        }
        found->second = JSONValue(std::move(entries));
    }
    return JSONValue(std::move(members));
}

// An annotation's text as it is sent: the loaded text in place of the masked one shown, or the
// user's edit of it with its masks replaced; none when it holds no mask.
std::optional<std::string> restoredAnnotation(const std::string& key, const std::string& text,
                                              const SecretMasking::Values& values)
{
    if (text.find(SecretMasking::maskText) == std::string::npos)
        return std::nullopt;
    const auto loaded = values.annotations.find(key);
    if (loaded != values.annotations.end() && text == loaded->second.masked)
        return loaded->second.text;
    const std::optional<JSONValue> edited = embeddedSecret(text);
    if (!edited)
        return std::nullopt;
    const std::string where = "metadata.annotations[" + key + "]";
    const JSONValue original =
        loaded != values.annotations.end() ? *embeddedSecret(loaded->second.text) : JSONValue(JSONValue::Object{});
    return restoredManifest(*edited, original, where).serialized();
}

} // namespace

SecretMasking::UnknownMaskedKey::UnknownMaskedKey(const std::string& field, const std::string& key)
    : std::runtime_error("The draft holds the placeholder " + std::string(maskText) + " under " + field + "." + key +
                         ", which has no stored value to keep. Reveal the values, or enter the new value.")
{
}

bool SecretMasking::masks(const client::ResourceKind& kind) { return kind.group.empty() && kind.resource == "secrets"; }

bool SecretMasking::embedsSecretManifest(std::string_view annotationText)
{
    return embeddedSecret(annotationText).has_value();
}

bool SecretMasking::conceals(std::string_view annotationKey, std::string_view annotationText)
{
    return annotationKey == lastAppliedAnnotation || embedsSecretManifest(annotationText);
}

JSONValue SecretMasking::masked(const JSONValue& object)
{
    if (!object.object())
        return object;
    JSONValue::Object members = *object.object();
    if (auto metadata = members.find("metadata"); metadata != members.end() && metadata->second.object()) {
        JSONValue::Object meta = *metadata->second.object();
        if (auto annotations = meta.find("annotations"); annotations != meta.end() && annotations->second.object()) {
            JSONValue::Object entries = *annotations->second.object();
            for (auto& [key, value] : entries) {
                if (const std::string* text = value.string()) {
                    if (auto manifest = embeddedSecret(*text))
                        value = JSONValue(masked(*manifest).serialized());
                }
            }
            annotations->second = JSONValue(std::move(entries));
            metadata->second = JSONValue(std::move(meta));
        }
    }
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
    Values values{stringMembers(object.member("data")), stringMembers(object.member("stringData")), {}};
    for (const auto& [key, text] : stringMembers(object.path({"metadata", "annotations"}))) {
        if (auto manifest = embeddedSecret(text))
            values.annotations.emplace(key, EmbeddedManifest{text, masked(*manifest).serialized()});
    }
    return values;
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
    yaml::Node* metadata = document->find("metadata");
    yaml::Node* annotations = metadata && metadata->isMapping() ? metadata->find("annotations") : nullptr;
    if (annotations && annotations->isMapping()) {
        for (yaml::MappingEntry& entry : annotations->entries()) {
            const std::string* text = entry.value.scalarText();
            if (!text || !entry.key.scalarText())
                continue;
            if (auto restored = restoredAnnotation(entry.key.text(), *text, values)) {
                entry.value = yamlNode(JSONValue(std::move(*restored)));
                changed = true;
            }
        }
    }
    return changed ? writeYAMLDocument(*document) : draft;
}

} // namespace dorvane::editing
