#include "Dorvane/components/ContextPalette.h"

#include <cstdint>

namespace dorvane::components {

const std::array<SystemColor, 10>& contextPalette()
{
    static constexpr std::array<SystemColor, 10> palette{
        SystemColor::blue, SystemColor::indigo, SystemColor::purple, SystemColor::pink, SystemColor::teal,
        SystemColor::cyan, SystemColor::mint,   SystemColor::orange, SystemColor::brown, SystemColor::yellow,
    };
    return palette;
}

std::size_t contextTintIndex(std::string_view contextName)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (char c : contextName) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return static_cast<std::size_t>(hash % contextPalette().size());
}

SystemColor contextTint(std::string_view contextName)
{
    return contextPalette()[contextTintIndex(contextName)];
}

std::string contextTagTitle(std::string_view contextName)
{
    return "Context " + std::string(contextName);
}

} // namespace dorvane::components
