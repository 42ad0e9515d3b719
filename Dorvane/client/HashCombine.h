// Mixes one more hash into a running seed, so that equal fields in another order hash apart.
#pragma once

#include <cstddef>

namespace dorvane::client {

inline void hashCombine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace dorvane::client
