#include "Sorinex/engine/Scrollback.h"

#include <algorithm>

namespace sorinex::engine {

std::size_t Scrollback::cost(const Line& line)
{
    return sizeof(Line) + line.cells.capacity() * sizeof(Cell) + line.extras.capacity() * sizeof(Extra);
}

Scrollback::Cell Scrollback::pack(const VTermScreenCell& cell)
{
    Cell packed;
    packed.ch = cell.chars[0];
    packed.fg = cell.fg;
    packed.bg = cell.bg;
    packed.width = std::uint8_t(cell.width);
    packed.attrs = std::uint16_t(cell.attrs.bold | cell.attrs.underline << 1 | cell.attrs.italic << 3 |
        cell.attrs.blink << 4 | cell.attrs.reverse << 5 | cell.attrs.strike << 6 | cell.attrs.font << 7);
    return packed;
}

void Scrollback::unpack(const Cell& packed, VTermScreenCell& cell)
{
    cell = {};
    cell.chars[0] = packed.ch;
    cell.fg = packed.fg;
    cell.bg = packed.bg;
    cell.width = char(packed.width);
    cell.attrs.bold = packed.attrs & 1;
    cell.attrs.underline = (packed.attrs >> 1) & 3;
    cell.attrs.italic = (packed.attrs >> 3) & 1;
    cell.attrs.blink = (packed.attrs >> 4) & 1;
    cell.attrs.reverse = (packed.attrs >> 5) & 1;
    cell.attrs.strike = (packed.attrs >> 6) & 1;
    cell.attrs.font = (packed.attrs >> 7) & 15;
}

VTermScreenCell Scrollback::blank()
{
    VTermScreenCell cell{};
    cell.width = 1;
    cell.fg.type = VTERM_COLOR_DEFAULT_FG;
    cell.bg.type = VTERM_COLOR_DEFAULT_BG;
    return cell;
}

void Scrollback::push(int columns, const VTermScreenCell* cells, bool continued)
{
    if (limitBytes_ == 0) {
        ++droppedLines_;
        return;
    }
    // Trailing blanks in the default colours carry nothing worth keeping.
    int used = columns;
    while (used > 0) {
        const auto& cell = cells[used - 1];
        bool blankCell = (cell.chars[0] == 0 || cell.chars[0] == ' ') && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) &&
            !cell.attrs.reverse;
        if (!blankCell)
            break;
        --used;
    }
    Line line;
    line.continued = continued;
    line.cells.reserve(std::size_t(used));
    for (int column = 0; column < used; ++column) {
        line.cells.push_back(pack(cells[column]));
        if (cells[column].chars[0] != 0 && cells[column].chars[0] != std::uint32_t(-1) && cells[column].chars[1] != 0) {
            Extra extra;
            extra.column = std::uint16_t(column);
            std::copy(cells[column].chars + 1, cells[column].chars + VTERM_MAX_CHARS_PER_CELL, extra.chars.begin());
            line.extras.push_back(extra);
        }
    }
    bytes_ += cost(line);
    lines_.push_back(std::move(line));
    trim();
}

bool Scrollback::pop(int columns, VTermScreenCell* cells, bool* continued)
{
    if (lines_.empty())
        return false;
    std::vector<VTermScreenCell> row;
    bool wrapped = read(lines_.size() - 1, columns, row);
    if (continued)
        *continued = wrapped;
    std::copy(row.begin(), row.end(), cells);
    bytes_ -= cost(lines_.back());
    lines_.pop_back();
    return true;
}

bool Scrollback::read(std::size_t index, int columns, std::vector<VTermScreenCell>& cells) const
{
    cells.assign(std::size_t(std::max(columns, 0)), blank());
    if (index >= lines_.size())
        return false;
    const auto& line = lines_[index];
    auto count = std::min(line.cells.size(), cells.size());
    for (std::size_t column = 0; column < count; ++column)
        unpack(line.cells[column], cells[column]);
    for (const auto& extra : line.extras) {
        if (extra.column < cells.size())
            std::copy(extra.chars.begin(), extra.chars.end(), cells[extra.column].chars + 1);
    }
    return line.continued;
}

void Scrollback::setLimitBytes(std::size_t limit)
{
    limitBytes_ = limit;
    trim();
}

void Scrollback::clear()
{
    droppedLines_ += std::int64_t(lines_.size());
    lines_.clear();
    bytes_ = 0;
}

void Scrollback::trim()
{
    while (!lines_.empty() && bytes_ > limitBytes_) {
        bytes_ -= cost(lines_.front());
        lines_.pop_front();
        ++droppedLines_;
    }
}

} // namespace sorinex::engine
