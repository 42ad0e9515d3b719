// The one symbol and colour of each resource kind, used wherever a kind is shown by its icon.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/components/SystemColor.h"

#include <string_view>

namespace dorvane::components {

struct KindAppearance {
    std::string_view symbolName;
    SystemColor tint;

    bool operator==(const KindAppearance&) const = default;
};

// Looked up by "<group>|<plural>" in the table of well-known kinds (the version plays no part); other
// kinds of a built-in API group get "square.grid.2x2" in secondary, custom resources "puzzlepiece" in
// indigo.
KindAppearance kindAppearance(std::string_view group, std::string_view resource);
KindAppearance kindAppearance(const client::ResourceKind& kind);

} // namespace dorvane::components
