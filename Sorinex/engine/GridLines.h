// The terminal's text as a selection reads it: the scrollback's lines and then the screen's rows,
// each numbered for as long as it is kept, so that a point stays on its text while lines scroll.
#pragma once

#include <vterm.h>

#include <compare>
#include <cstdint>
#include <vector>

namespace sorinex::engine {

// What libvterm reports as the character of the right half of a wide character.
inline constexpr std::uint32_t wideContinuation = std::uint32_t(-1);

struct GridPoint {
    std::int64_t line = 0;
    int column = 0;

    friend auto operator<=>(const GridPoint&, const GridPoint&) = default;
};

class GridLines {
public:
    virtual ~GridLines() = default;
    // The oldest line kept, and one past the screen's bottom row.
    virtual std::int64_t firstLine() const = 0;
    virtual std::int64_t endLine() const = 0;
    virtual int columns() const = 0;
    // The line's cells padded with blanks to columns(); answers whether the line wrapped into the
    // next. A line outside the kept ones reads as blank.
    virtual bool readLine(std::int64_t line, std::vector<VTermScreenCell>& cells) const = 0;
};

} // namespace sorinex::engine
