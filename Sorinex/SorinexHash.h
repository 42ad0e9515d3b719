// Combining hashes of the package's value records.
#pragma once

#include <cstddef>
#include <functional>

namespace sorinex {

template <typename T>
void hashCombine(std::size_t& seed, const T& value)
{
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

} // namespace sorinex
