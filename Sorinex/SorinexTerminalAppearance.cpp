#include "Sorinex/SorinexTerminalAppearance.h"

#include "Sorinex/SorinexHash.h"

#include <stdexcept>

namespace sorinex {
namespace {

bool isBlank(const std::string& text)
{
    return text.find_first_not_of(" \t\n\r\v\f") == std::string::npos;
}

} // namespace

const SorinexTerminalAppearance& SorinexTerminalAppearance::defaultAppearance()
{
    static const SorinexTerminalAppearance appearance;
    return appearance;
}

bool SorinexTerminalAppearance::hasFontOverride() const
{
    return fontSize.has_value() || (fontFamily && !isBlank(fontFamily->name));
}

boost::json::value toJson(const SorinexTerminalAppearance& appearance)
{
    boost::json::object object;
    if (appearance.theme)
        object["theme"] = toJson(*appearance.theme);
    if (appearance.fontSize)
        object["fontSize"] = *appearance.fontSize;
    if (appearance.fontFamily)
        object["fontFamily"] = toJson(*appearance.fontFamily);
    return object;
}

SorinexTerminalAppearance appearanceFromJson(const boost::json::value& json)
{
    const auto* object = json.if_object();
    if (!object)
        throw std::invalid_argument("appearance must be an object");
    auto present = [&](std::string_view name) -> const boost::json::value* {
        const auto* value = object->if_contains(name);
        return value && !value->is_null() ? value : nullptr;
    };
    SorinexTerminalAppearance appearance;
    if (const auto* theme = present("theme"))
        appearance.theme = themeFromJson(*theme);
    if (const auto* size = present("fontSize")) {
        if (!size->is_number())
            throw std::invalid_argument("appearance fontSize must be a number");
        appearance.fontSize = size->to_number<double>();
    }
    if (const auto* family = present("fontFamily"))
        appearance.fontFamily = fontFamilyFromJson(*family);
    return appearance;
}

} // namespace sorinex

std::size_t std::hash<sorinex::SorinexTerminalAppearance>::operator()(
    const sorinex::SorinexTerminalAppearance& appearance) const noexcept
{
    std::size_t seed = 0;
    sorinex::hashCombine(seed, appearance.theme.has_value());
    if (appearance.theme)
        sorinex::hashCombine(seed, *appearance.theme);
    sorinex::hashCombine(seed, appearance.fontSize.value_or(-1));
    sorinex::hashCombine(seed, appearance.fontFamily.has_value());
    if (appearance.fontFamily)
        sorinex::hashCombine(seed, *appearance.fontFamily);
    return seed;
}
