#include "Dorvane/sections/SectionBuilders.h"
#include "Dorvane/sections/SectionFields.h"
#include "Platform/kube/Base64.h"

namespace dorvane::sections {

SectionModel configMapSections(const SectionInput& input)
{
    const Fields root(input.object, {});
    decodeMetadata(root);
    const auto data = root.stringMap("data");
    const auto binaryData = root.stringMap("binaryData");

    SectionCard card{"Data \u00b7 " + std::to_string(data.size() + binaryData.size()), {}};
    if (root.optionalBool("immutable").value_or(false))
        card.items.push_back(KeyValueItem{"Immutable", "true", true});
    if (data.empty() && binaryData.empty())
        card.items.push_back(NoteItem{"No data keys.", NoteItem::Style::secondary});
    for (const auto& [key, value] : data)
        card.items.push_back(ConfigMapKeyItem{key, formatByteSize(std::int64_t(value.size())), value});
    for (const auto& [key, stored] : binaryData) {
        const auto bytes = kube::decodeBase64(stored);
        const bool valid = bytes && (!bytes->empty() || stored.empty());
        card.items.push_back(
            ConfigMapKeyItem{key + " (binary)", formatByteSize(valid ? std::int64_t(bytes->size()) : 0), std::nullopt});
    }

    SectionModel model;
    model.blocks.push_back(card);
    return model;
}

} // namespace dorvane::sections
