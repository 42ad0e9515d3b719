// A terminal's grid as the surface reports it to its host.
#pragma once

#include <cstdint>

namespace sorinex {

struct SorinexTerminalSize {
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    std::int64_t cellWidthPixels = 0;
    std::int64_t cellHeightPixels = 0;

    friend bool operator==(const SorinexTerminalSize&, const SorinexTerminalSize&) = default;
};

} // namespace sorinex
