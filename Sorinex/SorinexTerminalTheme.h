// The colours of one terminal theme and the five themes the package ships.
#pragma once

#include "Sorinex/SorinexTerminalColor.h"
#include "Sorinex/SorinexTerminalColorScheme.h"

#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <vector>

namespace sorinex {

struct SorinexTerminalTheme {
    std::string id;
    std::string name;
    SorinexTerminalColorScheme colorScheme = SorinexTerminalColorScheme::dark;
    SorinexTerminalColor background;
    SorinexTerminalColor foreground;
    SorinexTerminalColor cursor;
    std::optional<SorinexTerminalColor> selectionBackground;
    std::optional<SorinexTerminalColor> selectionForeground;
    std::vector<SorinexTerminalColor> ansiPalette;

    // The palette must hold exactly 16 entries; anything else is a programming error and
    // throws std::logic_error. Decoded themes do not come through here.
    SorinexTerminalTheme(std::string id, std::string name, SorinexTerminalColorScheme colorScheme,
        SorinexTerminalColor background, SorinexTerminalColor foreground, SorinexTerminalColor cursor,
        std::optional<SorinexTerminalColor> selectionBackground, std::optional<SorinexTerminalColor> selectionForeground,
        std::vector<SorinexTerminalColor> ansiPalette);

    // xterm colour commands 10, 11, 12, then 17 and 19 when present, then 4 per palette entry,
    // each ESC ] ... BEL, joined without separators.
    std::string oscSequence() const;

    static const SorinexTerminalTheme& midnightBloom();
    static const SorinexTerminalTheme& emberGlow();
    static const SorinexTerminalTheme& jadeNight();
    static const SorinexTerminalTheme& paperLantern();
    static const SorinexTerminalTheme& blueprint();
    static const std::vector<SorinexTerminalTheme>& builtInThemes();

    friend bool operator==(const SorinexTerminalTheme&, const SorinexTerminalTheme&) = default;

private:
    friend SorinexTerminalTheme themeFromJson(const boost::json::value& json);
    SorinexTerminalTheme() = default;
};

boost::json::value toJson(const SorinexTerminalTheme& theme);
// Takes the palette as it comes; throws std::invalid_argument on a missing or mistyped member.
SorinexTerminalTheme themeFromJson(const boost::json::value& json);

} // namespace sorinex

template <>
struct std::hash<sorinex::SorinexTerminalTheme> {
    std::size_t operator()(const sorinex::SorinexTerminalTheme& theme) const noexcept;
};
