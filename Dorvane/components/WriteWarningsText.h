// The heading of the banner that lists the Warning headers a write came back with.
#pragma once

#include <cstddef>
#include <string>

namespace dorvane::components {

struct WriteWarningsText {
    /// "The server returned a warning:" for one, "The server returned <n> warnings:" otherwise.
    static std::string heading(std::size_t count);
};

} // namespace dorvane::components
