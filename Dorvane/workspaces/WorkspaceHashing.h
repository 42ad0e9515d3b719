// The hash inputs the workspace records share: a text, and an optional text as a presence flag
// followed by the text when present.
#pragma once

#include "Dorvane/client/HashCombine.h"

#include <functional>
#include <optional>
#include <string>

namespace dorvane::workspaces {

inline void combineText(std::size_t& seed, const std::string& text)
{
    client::hashCombine(seed, std::hash<std::string>()(text));
}

inline void combineOptionalText(std::size_t& seed, const std::optional<std::string>& text)
{
    client::hashCombine(seed, text ? 1 : 0);
    if (text)
        combineText(seed, *text);
}

} // namespace dorvane::workspaces
