// A stable hash of a name (FNV-1a), so that the demo makes the same choices for the same object on every run.
#pragma once

#include <cstdint>
#include <string>

namespace kubetest {

inline std::uint64_t hashOf(const std::string& text) {
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ULL;
    return h;
}

}  // namespace kubetest
