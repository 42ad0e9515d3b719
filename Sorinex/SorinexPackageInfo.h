// The terminal package's own version.
#pragma once

#include <string_view>

namespace sorinex {

struct SorinexPackageInfo {
    static constexpr std::string_view version = "0.1.0";
    static constexpr std::string_view buildCommit = "23d7c6b";
};

} // namespace sorinex
