#include "Sorinex/SorinexTerminalColor.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace sorinex {

std::string SorinexTerminalColor::oscColorSpec() const
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "rgb:%04X/%04X/%04X", red * 257u, green * 257u, blue * 257u);
    return buffer;
}

boost::json::value toJson(const SorinexTerminalColor& color)
{
    return boost::json::object{{"red", color.red}, {"green", color.green}, {"blue", color.blue}};
}

SorinexTerminalColor colorFromJson(const boost::json::value& json)
{
    const auto* object = json.if_object();
    if (!object)
        throw std::invalid_argument("colour must be an object");
    auto channel = [&](std::string_view name) {
        const auto* member = object->if_contains(name);
        if (!member || !(member->is_int64() || member->is_uint64()))
            throw std::invalid_argument("colour channel " + std::string(name) + " must be an integer");
        auto value = member->is_int64() ? member->get_int64() : std::int64_t(std::min<std::uint64_t>(member->get_uint64(), 256));
        if (value < 0 || value > 255)
            throw std::invalid_argument("colour channel " + std::string(name) + " must be within 0...255");
        return std::uint8_t(value);
    };
    return {channel("red"), channel("green"), channel("blue")};
}

} // namespace sorinex
