#include "Dorvane/sections/SectionBuilders.h"
#include "Dorvane/sections/SectionFields.h"
#include "Platform/kube/Base64.h"

namespace dorvane::sections {

SectionModel secretSections(const SectionInput& input)
{
    const Fields root(input.object, {});
    const auto metadata = decodeMetadata(root);
    const auto data = root.stringMap("data");

    SectionCard card{"Data \u00b7 " + std::to_string(data.size()), {}};
    card.items.push_back(KeyValueItem{"Type", root.optionalString("type").value_or("Opaque"), true});
    if (root.optionalBool("immutable").value_or(false))
        card.items.push_back(KeyValueItem{"Immutable", "true", true});
    if (data.empty())
        card.items.push_back(NoteItem{"No data keys.", NoteItem::Style::secondary});
    for (const auto& [key, stored] : data) {
        const auto bytes = kube::decodeStrictBase64(stored);
        const bool textual = bytes && isValidUtf8(*bytes);
        SecretKeyItem item;
        item.key = key;
        item.sizeText = formatByteSize(bytes ? std::int64_t(bytes->size()) : 0);
        item.textual = textual;
        item.copyText = textual ? *bytes : stored;
        item.copyHelp = textual ? "Copy value without revealing" : "Copy value (base64 \u2014 binary data)";
        card.items.push_back(item);
    }

    SectionModel model;
    model.blocks.push_back(card);
    model.identity = watch::DetailIdentity{input.contextName, "secrets", metadata.uid.value_or(input.row.id)};
    return model;
}

} // namespace dorvane::sections
