// Lines that scrolled off the top of the main screen, oldest first, bounded by bytes: the oldest
// lines go first once the bound is reached, so a flood never grows memory past it. Each line
// keeps whether it wrapped into the next, and the count of lines dropped so far numbers every
// line for as long as it is kept.
#pragma once

#include <vterm.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace sorinex::engine {

class Scrollback {
public:
    explicit Scrollback(std::size_t limitBytes) : limitBytes_(limitBytes) {}

    // libvterm's sb_pushline and sb_popline; `continued`: the line wrapped into the next.
    void push(int columns, const VTermScreenCell* cells, bool continued = false);
    bool pop(int columns, VTermScreenCell* cells, bool* continued = nullptr);

    // `cells` receives the line's cells padded with blanks to `columns`; answers whether the line
    // wrapped into the next.
    bool read(std::size_t index, int columns, std::vector<VTermScreenCell>& cells) const;

    std::size_t lineCount() const { return lines_.size(); }
    // Lines pushed and dropped since the start: the number of the oldest line kept.
    std::int64_t droppedLines() const { return droppedLines_; }
    std::size_t bytes() const { return bytes_; }
    std::size_t limitBytes() const { return limitBytes_; }
    void setLimitBytes(std::size_t limit);
    void clear();

private:
    struct Cell {
        std::uint32_t ch = 0;
        VTermColor fg{};
        VTermColor bg{};
        std::uint16_t attrs = 0;
        std::uint8_t width = 1;
    };
    // Combining characters of a cell, which are rare enough to keep aside.
    struct Extra {
        std::uint16_t column = 0;
        std::array<std::uint32_t, VTERM_MAX_CHARS_PER_CELL - 1> chars{};
    };
    struct Line {
        std::vector<Cell> cells;
        std::vector<Extra> extras;
        bool continued = false;
    };

    static std::size_t cost(const Line& line);
    static Cell pack(const VTermScreenCell& cell);
    static void unpack(const Cell& packed, VTermScreenCell& cell);
    static VTermScreenCell blank();
    void trim();

    std::deque<Line> lines_;
    std::size_t bytes_ = 0;
    std::size_t limitBytes_;
    std::int64_t droppedLines_ = 0;
};

} // namespace sorinex::engine
