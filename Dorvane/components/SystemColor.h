// The named colours views are drawn in. The core decides which name a thing carries; the Qt layer
// (DesignTokens) turns a name into a colour of the current light or dark palette.
#pragma once

#include <string_view>

namespace dorvane::components {

enum class SystemColor {
    // Hierarchical foreground styles of text and symbols, strongest first.
    primary,
    secondary,
    tertiary,
    quaternary,
    // The accent the user chose for the desktop (selection and focus colour).
    accent,
    green,
    blue,
    orange,
    red,
    purple,
    gray,
    indigo,
    pink,
    teal,
    cyan,
    mint,
    brown,
    yellow,
};

// "primary", "green", ...: for test messages and logs.
std::string_view systemColorName(SystemColor color);

} // namespace dorvane::components
