#include "Sorinex/engine/Rgb.h"

#include <array>
#include <cstdio>
#include <string>

namespace sorinex::engine {
namespace {

std::optional<unsigned> hexValue(std::string_view digits)
{
    if (digits.empty() || digits.size() > 4)
        return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
        value <<= 4;
        if (c >= '0' && c <= '9')
            value |= unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            value |= unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value |= unsigned(c - 'A' + 10);
        else
            return std::nullopt;
    }
    return value;
}

// Scales a channel of 1 to 4 hex digits to 8 bits, as X11 does.
std::optional<std::uint8_t> channel(std::string_view digits)
{
    auto value = hexValue(digits);
    if (!value)
        return std::nullopt;
    unsigned max = (1u << (4 * digits.size())) - 1;
    return std::uint8_t((*value * 255 + max / 2) / max);
}

std::optional<Rgb> channels(std::string_view r, std::string_view g, std::string_view b)
{
    auto red = channel(r), green = channel(g), blue = channel(b);
    if (!red || !green || !blue)
        return std::nullopt;
    return Rgb{*red, *green, *blue};
}

} // namespace

std::optional<Rgb> parseColor(std::string_view text)
{
    if (text.starts_with("rgb:")) {
        text.remove_prefix(4);
        auto first = text.find('/');
        if (first == std::string_view::npos)
            return std::nullopt;
        auto second = text.find('/', first + 1);
        if (second == std::string_view::npos)
            return std::nullopt;
        return channels(text.substr(0, first), text.substr(first + 1, second - first - 1),
            text.substr(second + 1));
    }
    if (text.starts_with('#'))
        text.remove_prefix(1);
    else if (text.size() != 6)
        return std::nullopt;
    if (text.empty() || text.size() % 3 != 0 || text.size() > 12)
        return std::nullopt;
    auto n = text.size() / 3;
    return channels(text.substr(0, n), text.substr(n, n), text.substr(2 * n, n));
}

std::string x11ColorSpec(Rgb color)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "rgb:%04x/%04x/%04x", color.red * 257u, color.green * 257u,
        color.blue * 257u);
    return buffer;
}

Rgb xtermColor(int index)
{
    static constexpr std::array<Rgb, 16> base{{
        {0, 0, 0}, {205, 0, 0}, {0, 205, 0}, {205, 205, 0},
        {0, 0, 238}, {205, 0, 205}, {0, 205, 205}, {229, 229, 229},
        {127, 127, 127}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
        {92, 92, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
    }};
    if (index < 0 || index > 255)
        return {};
    if (index < 16)
        return base[std::size_t(index)];
    if (index < 232) {
        int i = index - 16;
        auto level = [](int v) { return std::uint8_t(v == 0 ? 0 : 55 + 40 * v); };
        return {level(i / 36), level((i / 6) % 6), level(i % 6)};
    }
    auto grey = std::uint8_t(8 + 10 * (index - 232));
    return {grey, grey, grey};
}

} // namespace sorinex::engine
