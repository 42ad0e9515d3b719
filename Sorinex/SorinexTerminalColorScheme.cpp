#include "Sorinex/SorinexTerminalColorScheme.h"

#include <stdexcept>

namespace sorinex {

std::string_view toString(SorinexTerminalColorScheme scheme)
{
    return scheme == SorinexTerminalColorScheme::dark ? "dark" : "light";
}

std::optional<SorinexTerminalColorScheme> colorSchemeFromString(std::string_view text)
{
    if (text == "dark")
        return SorinexTerminalColorScheme::dark;
    if (text == "light")
        return SorinexTerminalColorScheme::light;
    return std::nullopt;
}

boost::json::value toJson(SorinexTerminalColorScheme scheme)
{
    return boost::json::string(toString(scheme));
}

SorinexTerminalColorScheme colorSchemeFromJson(const boost::json::value& json)
{
    const auto* text = json.if_string();
    auto scheme = text ? colorSchemeFromString(*text) : std::nullopt;
    if (!scheme)
        throw std::invalid_argument("colour scheme must be \"dark\" or \"light\"");
    return *scheme;
}

} // namespace sorinex
