#include "Dorvane/yaml/YAMLReapply.h"

#include "Dorvane/yaml/YAMLRendering.h"
#include "Platform/yaml/Reader.h"
#include "Platform/yaml/ScalarResolver.h"
#include "Platform/yaml/YamlError.h"

#include <unordered_set>

namespace dorvane::editing {
namespace {

using Kind = YAMLReapply::InvalidDraft::Kind;

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Trims ASCII white space and the Unicode spaces and line breaks a server version could carry.
bool blankAfterTrimming(const std::string& text)
{
    static const std::string_view unicodeSpaces[] = {
        "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
        "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
    std::string_view rest(text);
    bool trimmed = true;
    while (!rest.empty() && trimmed) {
        trimmed = false;
        if (isSpace(static_cast<unsigned char>(rest.front()))) {
            rest.remove_prefix(1);
            trimmed = true;
            continue;
        }
        for (std::string_view space : unicodeSpaces) {
            if (rest.starts_with(space)) {
                rest.remove_prefix(space.size());
                trimmed = true;
                break;
            }
        }
    }
    return rest.empty();
}

// Keys that are plain texts, none a merge key, none twice; an alias used as a key does not count
// as a text of its own.
bool keysAreUnambiguous(const yaml::Node& mapping)
{
    std::unordered_set<std::string_view> seen;
    for (const yaml::MappingEntry& entry : mapping.entries()) {
        const std::string* text = entry.key.scalarText();
        if (!text || !entry.key.aliasOf().empty())
            return false;
        if (*text == "<<" || entry.key.tag() == "tag:yaml.org,2002:merge")
            return false;
        if (!seen.insert(*text).second)
            return false;
    }
    return true;
}

yaml::Node versionScalar(const std::string& version)
{
    // A version the resolver would read as a number, a date or the like is quoted, so that it reads
    // back as the string the server compares.
    const bool readsAsOtherType = yaml::matchPlain(version) != yaml::PlainMatch::none;
    return yaml::Node::scalar(version, readsAsOtherType ? yaml::ScalarStyle::singleQuoted : yaml::ScalarStyle::any);
}

} // namespace

YAMLReapply::InvalidDraft::InvalidDraft(Kind kind) : std::runtime_error(descriptionOf(kind)), kind_(kind) {}

std::string YAMLReapply::InvalidDraft::descriptionOf(Kind kind)
{
    switch (kind) {
    case Kind::emptyVersion:
        return "The server resource version is empty. Reload the object before re-applying.";
    case Kind::documentCount:
        return "Re-apply requires exactly one YAML object.";
    case Kind::metadata:
        return "Re-apply requires a root metadata mapping.";
    case Kind::ambiguousMapping:
        return "Re-apply cannot safely edit duplicate keys, merged metadata, or shared version anchors. "
               "Expand them before saving.";
    }
    return {};
}

std::string YAMLReapply::apply(const std::string& draft, const std::string& liveResourceVersion)
{
    if (blankAfterTrimming(liveResourceVersion))
        throw InvalidDraft(Kind::emptyVersion);

    yaml::ReadOptions options;
    options.allowDuplicateKeys = true; // refused below with a message of our own, where it matters
    std::optional<yaml::Node> document;
    try {
        document = yaml::readDocument(draft, options);
    } catch (const yaml::YamlError& error) {
        if (error.kind() == yaml::YamlError::Kind::multipleDocuments)
            throw InvalidDraft(Kind::documentCount);
        throw;
    }
    if (!document)
        throw InvalidDraft(Kind::documentCount);
    yaml::Node& root = *document;
    if (!root.isMapping() || !root.aliasOf().empty())
        throw InvalidDraft(Kind::metadata);
    if (!keysAreUnambiguous(root))
        throw InvalidDraft(Kind::ambiguousMapping);

    yaml::MappingEntry* metadataEntry = nullptr;
    for (yaml::MappingEntry& entry : root.entries()) {
        if (entry.key.text() == "metadata")
            metadataEntry = &entry;
    }
    if (!metadataEntry)
        throw InvalidDraft(Kind::metadata);
    yaml::Node& metadata = metadataEntry->value;
    if (!metadata.isMapping() || !metadata.aliasOf().empty())
        throw InvalidDraft(Kind::metadata);
    if (!keysAreUnambiguous(metadata))
        throw InvalidDraft(Kind::ambiguousMapping);
    if (!root.anchor().empty() || !metadata.anchor().empty())
        throw InvalidDraft(Kind::ambiguousMapping);
    if (const yaml::Node* version = metadata.find("resourceVersion");
        version && (!version->anchor().empty() || !version->aliasOf().empty()))
        throw InvalidDraft(Kind::ambiguousMapping);

    // set() keeps an existing entry's place and key, or appends a plain key.
    metadata.set("resourceVersion", versionScalar(liveResourceVersion));
    return writeYAMLDocument(root);
}

} // namespace dorvane::editing
