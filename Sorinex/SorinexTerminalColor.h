// One sRGB colour of a terminal theme.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <string>

namespace sorinex {

struct SorinexTerminalColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    // 0xRRGGBB; bits above the lowest 24 are ignored.
    static constexpr SorinexTerminalColor fromHex(std::uint32_t hex)
    {
        return {std::uint8_t((hex >> 16) & 0xFF), std::uint8_t((hex >> 8) & 0xFF), std::uint8_t(hex & 0xFF)};
    }

    // "rgb:RRRR/GGGG/BBBB", each channel times 257 in four upper-case hex digits.
    std::string oscColorSpec() const;

    friend bool operator==(const SorinexTerminalColor&, const SorinexTerminalColor&) = default;
};

boost::json::value toJson(const SorinexTerminalColor& color);
// Throws std::invalid_argument unless "red", "green" and "blue" are integers in 0...255.
SorinexTerminalColor colorFromJson(const boost::json::value& json);

} // namespace sorinex

template <>
struct std::hash<sorinex::SorinexTerminalColor> {
    std::size_t operator()(const sorinex::SorinexTerminalColor& c) const noexcept
    {
        return std::hash<std::uint32_t>{}(std::uint32_t(c.red) << 16 | std::uint32_t(c.green) << 8 | c.blue);
    }
};
