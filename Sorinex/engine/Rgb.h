// One 24-bit colour as the engine resolves it for drawing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorinex::engine {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// "#rgb", "#rrggbb", "#rrrgggbbb", "#rrrrggggbbbb" or X11 "rgb:r/g/b" with 1 to 4 hex digits per
// channel; a bare "rrggbb" is taken too. Anything else gives none.
std::optional<Rgb> parseColor(std::string_view text);

// The X11 form with four digits per channel, as xterm answers colour queries.
std::string x11ColorSpec(Rgb color);

// The xterm 256-colour table: 16 base colours, the 6x6x6 cube and the grey ramp.
Rgb xtermColor(int index);

} // namespace sorinex::engine
