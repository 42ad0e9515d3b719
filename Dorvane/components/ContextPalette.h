// The colour a kubeconfig context carries in every window, the sidebar, the switcher and the fleet
// cards: derived from its name alone, so it is the same on every launch and every machine.
#pragma once

#include "Dorvane/components/SystemColor.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace dorvane::components {

// Blue, indigo, purple, pink, teal, cyan, mint, orange, brown, yellow.
const std::array<SystemColor, 10>& contextPalette();
// 64-bit FNV-1a over the name's UTF-8 bytes, modulo the palette's length ("" gives 7, "prod" 0).
std::size_t contextTintIndex(std::string_view contextName);
SystemColor contextTint(std::string_view contextName);
// The context tag's title: "Context <name>".
std::string contextTagTitle(std::string_view contextName);

} // namespace dorvane::components
