#include "Sorinex/SorinexTerminalTheme.h"

#include "Sorinex/SorinexHash.h"

#include <stdexcept>

namespace sorinex {
namespace {

using Color = SorinexTerminalColor;
using Palette = std::vector<Color>;

Palette palette(std::initializer_list<std::uint32_t> hexes)
{
    Palette colors;
    for (auto hex : hexes)
        colors.push_back(Color::fromHex(hex));
    return colors;
}

std::string command(std::string_view body)
{
    return "\x1b]" + std::string(body) + "\x07";
}

const boost::json::value& member(const boost::json::object& object, std::string_view name)
{
    const auto* value = object.if_contains(name);
    if (!value)
        throw std::invalid_argument("theme is missing " + std::string(name));
    return *value;
}

std::optional<Color> optionalColor(const boost::json::object& object, std::string_view name)
{
    const auto* value = object.if_contains(name);
    if (!value || value->is_null())
        return std::nullopt;
    return colorFromJson(*value);
}

std::string text(const boost::json::object& object, std::string_view name)
{
    const auto& value = member(object, name);
    if (!value.is_string())
        throw std::invalid_argument("theme " + std::string(name) + " must be a string");
    return std::string(value.get_string());
}

} // namespace

SorinexTerminalTheme::SorinexTerminalTheme(std::string id, std::string name, SorinexTerminalColorScheme colorScheme,
    SorinexTerminalColor background, SorinexTerminalColor foreground, SorinexTerminalColor cursor,
    std::optional<SorinexTerminalColor> selectionBackground, std::optional<SorinexTerminalColor> selectionForeground,
    std::vector<SorinexTerminalColor> ansiPalette)
    : id(std::move(id)),
      name(std::move(name)),
      colorScheme(colorScheme),
      background(background),
      foreground(foreground),
      cursor(cursor),
      selectionBackground(selectionBackground),
      selectionForeground(selectionForeground),
      ansiPalette(std::move(ansiPalette))
{
    if (this->ansiPalette.size() != 16)
        throw std::logic_error("a terminal theme needs exactly 16 palette entries");
}

std::string SorinexTerminalTheme::oscSequence() const
{
    std::string out = command("10;" + foreground.oscColorSpec()) + command("11;" + background.oscColorSpec()) +
        command("12;" + cursor.oscColorSpec());
    if (selectionBackground)
        out += command("17;" + selectionBackground->oscColorSpec());
    if (selectionForeground)
        out += command("19;" + selectionForeground->oscColorSpec());
    for (std::size_t i = 0; i < ansiPalette.size(); ++i)
        out += command("4;" + std::to_string(i) + ";" + ansiPalette[i].oscColorSpec());
    return out;
}

const SorinexTerminalTheme& SorinexTerminalTheme::midnightBloom()
{
    static const SorinexTerminalTheme theme("midnight-bloom", "Midnight Bloom", SorinexTerminalColorScheme::dark,
        Color::fromHex(0x0d1321), Color::fromHex(0xe6edf7), Color::fromHex(0xff8a5b), Color::fromHex(0x243b53),
        Color::fromHex(0xf8fbff),
        palette({0x172033, 0xff6b6b, 0x8ed081, 0xffd166, 0x65afff, 0xc792ea, 0x63d2ff, 0xd8e1f0, 0x41516e, 0xff9c8f,
            0xb5e48c, 0xffe29a, 0x90c2ff, 0xe0aaff, 0x9be7ff, 0xffffff}));
    return theme;
}

const SorinexTerminalTheme& SorinexTerminalTheme::emberGlow()
{
    static const SorinexTerminalTheme theme("ember-glow", "Ember Glow", SorinexTerminalColorScheme::dark,
        Color::fromHex(0x1a120f), Color::fromHex(0xf7e7d7), Color::fromHex(0xffb36a), Color::fromHex(0x5d2e1e),
        Color::fromHex(0xfff7ed),
        palette({0x241714, 0xe76f51, 0x7fb069, 0xf4a261, 0x4ea8de, 0xb07bac, 0x4fd1c5, 0xe9d8c7, 0x6c4a3d, 0xff9770,
            0x9ad576, 0xffcc80, 0x74c0fc, 0xd0a5db, 0x7be0d6, 0xfff5eb}));
    return theme;
}

const SorinexTerminalTheme& SorinexTerminalTheme::jadeNight()
{
    static const SorinexTerminalTheme theme("jade-night", "Jade Night", SorinexTerminalColorScheme::dark,
        Color::fromHex(0x071a1f), Color::fromHex(0xdcf7f3), Color::fromHex(0x6ce5b1), Color::fromHex(0x124d5f),
        Color::fromHex(0xf2fffd),
        palette({0x10282e, 0xf07178, 0x6ce5b1, 0xf6c177, 0x5bc0eb, 0xc792ea, 0x4fd1c5, 0xc7ece5, 0x35535a, 0xff9eaa,
            0x9cf3cb, 0xffd7a5, 0x8ed8f8, 0xe0b8ff, 0x8ae8dd, 0xf7fffe}));
    return theme;
}

const SorinexTerminalTheme& SorinexTerminalTheme::paperLantern()
{
    static const SorinexTerminalTheme theme("paper-lantern", "Paper Lantern", SorinexTerminalColorScheme::light,
        Color::fromHex(0xfff8ec), Color::fromHex(0x332a1f), Color::fromHex(0xd94841), Color::fromHex(0xf7d7a8),
        Color::fromHex(0x23180f),
        palette({0x3f352a, 0xc8553d, 0x5d8a4a, 0xc9941e, 0x2f6da3, 0x8c5e99, 0x287d8e, 0xe3d6c4, 0x7d6a58, 0xe07a5f,
            0x7fb069, 0xe9c46a, 0x5a8fc2, 0xb084cc, 0x4fb0c6, 0xfffdf8}));
    return theme;
}

const SorinexTerminalTheme& SorinexTerminalTheme::blueprint()
{
    static const SorinexTerminalTheme theme("blueprint", "Blueprint", SorinexTerminalColorScheme::light,
        Color::fromHex(0xf3f8ff), Color::fromHex(0x16324f), Color::fromHex(0x2563eb), Color::fromHex(0xcfe1ff),
        Color::fromHex(0x0f2236),
        palette({0x23384d, 0xd94f4f, 0x2f855a, 0xc48a12, 0x2563eb, 0x8b5cf6, 0x0f9fb6, 0xdce7f5, 0x5c7690, 0xf97373,
            0x4eb37d, 0xe8b948, 0x5b8cff, 0xb692ff, 0x59c6d9, 0xffffff}));
    return theme;
}

const std::vector<SorinexTerminalTheme>& SorinexTerminalTheme::builtInThemes()
{
    static const std::vector<SorinexTerminalTheme> themes{midnightBloom(), emberGlow(), jadeNight(), paperLantern(), blueprint()};
    return themes;
}

boost::json::value toJson(const SorinexTerminalTheme& theme)
{
    boost::json::array colors;
    for (const auto& color : theme.ansiPalette)
        colors.push_back(toJson(color));
    boost::json::object object{{"id", theme.id}, {"name", theme.name}, {"colorScheme", toJson(theme.colorScheme)},
        {"background", toJson(theme.background)}, {"foreground", toJson(theme.foreground)},
        {"cursor", toJson(theme.cursor)}, {"ansiPalette", std::move(colors)}};
    if (theme.selectionBackground)
        object["selectionBackground"] = toJson(*theme.selectionBackground);
    if (theme.selectionForeground)
        object["selectionForeground"] = toJson(*theme.selectionForeground);
    return object;
}

SorinexTerminalTheme themeFromJson(const boost::json::value& json)
{
    const auto* object = json.if_object();
    if (!object)
        throw std::invalid_argument("theme must be an object");
    SorinexTerminalTheme theme;
    theme.id = text(*object, "id");
    theme.name = text(*object, "name");
    theme.colorScheme = colorSchemeFromJson(member(*object, "colorScheme"));
    theme.background = colorFromJson(member(*object, "background"));
    theme.foreground = colorFromJson(member(*object, "foreground"));
    theme.cursor = colorFromJson(member(*object, "cursor"));
    theme.selectionBackground = optionalColor(*object, "selectionBackground");
    theme.selectionForeground = optionalColor(*object, "selectionForeground");
    const auto* colors = member(*object, "ansiPalette").if_array();
    if (!colors)
        throw std::invalid_argument("theme ansiPalette must be an array");
    for (const auto& color : *colors)
        theme.ansiPalette.push_back(colorFromJson(color));
    return theme;
}

} // namespace sorinex

std::size_t std::hash<sorinex::SorinexTerminalTheme>::operator()(const sorinex::SorinexTerminalTheme& theme) const noexcept
{
    std::size_t seed = 0;
    sorinex::hashCombine(seed, theme.id);
    sorinex::hashCombine(seed, theme.name);
    sorinex::hashCombine(seed, int(theme.colorScheme));
    sorinex::hashCombine(seed, theme.background);
    sorinex::hashCombine(seed, theme.foreground);
    sorinex::hashCombine(seed, theme.cursor);
    sorinex::hashCombine(seed, theme.selectionBackground.has_value());
    if (theme.selectionBackground)
        sorinex::hashCombine(seed, *theme.selectionBackground);
    sorinex::hashCombine(seed, theme.selectionForeground.has_value());
    if (theme.selectionForeground)
        sorinex::hashCombine(seed, *theme.selectionForeground);
    for (const auto& color : theme.ansiPalette)
        sorinex::hashCombine(seed, color);
    return seed;
}
