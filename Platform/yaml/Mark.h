// Where a node or a problem sits in a YAML text.
#pragma once

#include <cstddef>
#include <string>

namespace dorvane::yaml {

// One-based line and column; line 0 means the node was built in code, not read from a text.
struct Mark {
    std::size_t line = 0;
    std::size_t column = 0;

    bool known() const { return line != 0; }
    friend bool operator==(const Mark&, const Mark&) = default;
};

// "line 3, column 7", or the empty text for an unknown mark.
std::string describe(const Mark& mark);

} // namespace dorvane::yaml
