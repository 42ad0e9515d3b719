#include "Dorvane/components/SystemColor.h"

namespace dorvane::components {

std::string_view systemColorName(SystemColor color)
{
    switch (color) {
    case SystemColor::primary: return "primary";
    case SystemColor::secondary: return "secondary";
    case SystemColor::tertiary: return "tertiary";
    case SystemColor::quaternary: return "quaternary";
    case SystemColor::accent: return "accent";
    case SystemColor::green: return "green";
    case SystemColor::blue: return "blue";
    case SystemColor::orange: return "orange";
    case SystemColor::red: return "red";
    case SystemColor::purple: return "purple";
    case SystemColor::gray: return "gray";
    case SystemColor::indigo: return "indigo";
    case SystemColor::pink: return "pink";
    case SystemColor::teal: return "teal";
    case SystemColor::cyan: return "cyan";
    case SystemColor::mint: return "mint";
    case SystemColor::brown: return "brown";
    case SystemColor::yellow: return "yellow";
    }
    return "primary";
}

} // namespace dorvane::components
