// Whether a theme is a dark or a light one.
#pragma once

#include <boost/json/value.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace sorinex {

enum class SorinexTerminalColorScheme { dark, light };

inline constexpr std::array<SorinexTerminalColorScheme, 2> allColorSchemes{
    SorinexTerminalColorScheme::dark, SorinexTerminalColorScheme::light};

std::string_view toString(SorinexTerminalColorScheme scheme);
std::optional<SorinexTerminalColorScheme> colorSchemeFromString(std::string_view text);

boost::json::value toJson(SorinexTerminalColorScheme scheme);
// Throws std::invalid_argument for anything but "dark" or "light".
SorinexTerminalColorScheme colorSchemeFromJson(const boost::json::value& json);

} // namespace sorinex
