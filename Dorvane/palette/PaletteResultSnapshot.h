// The (query, entry ids) of one computed result list: when it differs from the previous one, the
// list is a different one and its view reconciles the keyboard highlight.
#pragma once

#include <string>
#include <vector>

namespace dorvane::palette {

struct PaletteResultSnapshot {
    std::string query;
    std::vector<std::string> ids; // in display order; order matters

    bool operator==(const PaletteResultSnapshot&) const = default;
};

} // namespace dorvane::palette
