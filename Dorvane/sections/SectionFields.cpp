#include "Dorvane/sections/SectionFields.h"

#include "Dorvane/sections/SelectorTexts.h"

namespace dorvane::sections {

std::optional<Fields> childFields(const Fields& fields, std::string_view key)
{
    const auto* value = fields.find(key);
    if (!value)
        return std::nullopt;
    return Fields(*value, fields.pathOf(key));
}

std::vector<Fields> objectArray(const Fields& fields, std::string_view key)
{
    std::vector<Fields> items;
    const auto* value = fields.find(key);
    if (!value)
        return items;
    const std::string path = fields.pathOf(key);
    const auto& elements = kube::json::asArray(*value, kube::json::CodingPath(path));
    for (std::size_t i = 0; i < elements.size(); ++i)
        items.emplace_back(elements[i], path + "[" + std::to_string(i) + "]");
    return items;
}

std::optional<std::string> intOrStringMember(const Fields& fields, std::string_view key)
{
    const auto* value = fields.find(key);
    if (!value)
        return std::nullopt;
    return intOrStringText(IntOrString::fromJSON(*value, fields.pathOf(key)));
}

kube::ObjectMeta decodeMetadata(const Fields& root)
{
    const auto* value = root.find("metadata");
    if (!value)
        return {};
    return kube::ObjectMeta::fromJSON(*value, root.pathOf("metadata"));
}

// The load-balancer addresses: each entry's IP, else its host name; entries with neither are skipped.
std::vector<std::string> loadBalancerAddresses(const std::optional<Fields>& status)
{
    std::vector<std::string> addresses;
    if (!status)
        return addresses;
    const auto balancer = childFields(*status, "loadBalancer");
    if (!balancer)
        return addresses;
    for (const auto& entry : objectArray(*balancer, "ingress")) {
        if (auto ip = entry.optionalString("ip"))
            addresses.push_back(*ip);
        else if (auto host = entry.optionalString("hostname"))
            addresses.push_back(*host);
    }
    return addresses;
}

std::string pairsText(const std::map<std::string, std::string>& pairs, std::string_view separator)
{
    std::vector<std::string> parts;
    for (const auto& [key, value] : pairs) // std::map keeps byte order: "Z" before "a"
        parts.push_back(key + "=" + value);
    return joined(parts, separator);
}

bool isValidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        std::uint32_t point = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            point = (point << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and points beyond Unicode are not UTF-8.
        static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

} // namespace dorvane::sections
