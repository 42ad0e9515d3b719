// A font family name for the terminal engine.
#pragma once

#include <boost/json/value.hpp>

#include <string>

namespace sorinex {

struct SorinexTerminalFontFamily {
    std::string name;

    SorinexTerminalFontFamily(std::string familyName) : name(std::move(familyName)) {}
    SorinexTerminalFontFamily(const char* familyName) : name(familyName) {}

    friend bool operator==(const SorinexTerminalFontFamily&, const SorinexTerminalFontFamily&) = default;
};

boost::json::value toJson(const SorinexTerminalFontFamily& family);
// Throws std::invalid_argument without a string "name".
SorinexTerminalFontFamily fontFamilyFromJson(const boost::json::value& json);

} // namespace sorinex

template <>
struct std::hash<sorinex::SorinexTerminalFontFamily> {
    std::size_t operator()(const sorinex::SorinexTerminalFontFamily& f) const noexcept
    {
        return std::hash<std::string>{}(f.name);
    }
};
