// How one terminal looks: an optional theme, font size and font family; an absent part leaves
// the engine's own configuration in force.
#pragma once

#include "Sorinex/SorinexTerminalFontFamily.h"
#include "Sorinex/SorinexTerminalTheme.h"

#include <boost/json/value.hpp>

#include <optional>

namespace sorinex {

struct SorinexTerminalAppearance {
    std::optional<SorinexTerminalTheme> theme;
    std::optional<double> fontSize;
    std::optional<SorinexTerminalFontFamily> fontFamily;

    // No theme, no font size, no font family.
    static const SorinexTerminalAppearance& defaultAppearance();

    // A font size, or a family whose name is not blank.
    bool hasFontOverride() const;

    friend bool operator==(const SorinexTerminalAppearance&, const SorinexTerminalAppearance&) = default;
};

boost::json::value toJson(const SorinexTerminalAppearance& appearance);
// Missing or null members are absent; throws std::invalid_argument on a mistyped one.
SorinexTerminalAppearance appearanceFromJson(const boost::json::value& json);

} // namespace sorinex

template <>
struct std::hash<sorinex::SorinexTerminalAppearance> {
    std::size_t operator()(const sorinex::SorinexTerminalAppearance& appearance) const noexcept;
};
