#include "Sorinex/engine/Selection.h"

#include "Sorinex/engine/Utf8.h"

#include <algorithm>
#include <climits>
#include <string_view>

namespace sorinex::engine {
namespace {

bool isBlankCell(const VTermScreenCell& cell)
{
    return cell.chars[0] == 0 || cell.chars[0] == ' ';
}

bool isContinuation(const std::vector<VTermScreenCell>& cells, int column)
{
    return column >= 0 && std::size_t(column) < cells.size() && cells[std::size_t(column)].chars[0] == wideContinuation;
}

// What a double click takes together: runs of word characters (names, paths, addresses and
// key=value pairs stay whole), runs of blanks, runs of other marks.
enum class CellClass { blank, word, other };

CellClass classAt(const std::vector<VTermScreenCell>& cells, int column)
{
    // The right half of a wide character belongs to its left half.
    if (column > 0 && isContinuation(cells, column))
        --column;
    const auto& cell = cells[std::size_t(column)];
    if (isBlankCell(cell) || cell.chars[0] == wideContinuation)
        return CellClass::blank;
    auto c = cell.chars[0];
    if (c < 0x80) {
        bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        return alphanumeric || std::string_view("-_./~:@%+=?&#\\").find(char(c)) != std::string_view::npos
            ? CellClass::word
            : CellClass::other;
    }
    // Box drawing and block elements frame text; every other character outside ASCII is a letter.
    return c >= 0x2500 && c <= 0x259F ? CellClass::other : CellClass::word;
}

} // namespace

Selection::Span Selection::spanAt(const GridLines& grid, PointerCell at) const
{
    int columns = grid.columns();
    GridPoint cell{at.cell.line, std::clamp(at.cell.column, 0, std::max(columns - 1, 0))};
    if (unit_ == SelectionUnit::character) {
        GridPoint boundary{cell.line, cell.column + (at.rightHalf ? 1 : 0)};
        return {boundary, boundary};
    }
    std::vector<VTermScreenCell> cells;
    if (unit_ == SelectionUnit::line) {
        Span span{{cell.line, 0}, {cell.line, columns}};
        while (span.start.line > grid.firstLine() && grid.readLine(span.start.line - 1, cells))
            --span.start.line;
        while (span.end.line + 1 < grid.endLine() && grid.readLine(span.end.line, cells))
            ++span.end.line;
        return span;
    }
    // A word runs on across the wraps of a long line.
    bool continued = grid.readLine(cell.line, cells);
    auto wanted = classAt(cells, cell.column);
    Span span{cell, {cell.line, cell.column + 1}};
    auto lineCells = cells;
    while (true) {
        while (span.start.column > 0 && classAt(lineCells, span.start.column - 1) == wanted)
            --span.start.column;
        if (span.start.column > 0 || span.start.line <= grid.firstLine() ||
            !grid.readLine(span.start.line - 1, lineCells) || classAt(lineCells, columns - 1) != wanted)
            break;
        span.start = {span.start.line - 1, columns - 1};
    }
    lineCells = cells;
    while (true) {
        while (span.end.column < columns && classAt(lineCells, span.end.column) == wanted)
            ++span.end.column;
        if (span.end.column < columns || !continued || span.end.line + 1 >= grid.endLine())
            break;
        continued = grid.readLine(span.end.line + 1, lineCells);
        if (classAt(lineCells, 0) != wanted)
            break;
        span.end = {span.end.line + 1, 1};
    }
    return span;
}

void Selection::begin(const GridLines& grid, PointerCell at, SelectionUnit unit)
{
    begun_ = true;
    unit_ = unit;
    anchor_ = spanAt(grid, at);
    start_ = anchor_.start;
    end_ = anchor_.end;
}

void Selection::extend(const GridLines& grid, PointerCell to)
{
    if (!begun_) {
        begin(grid, to, SelectionUnit::character);
        return;
    }
    auto span = spanAt(grid, to);
    if (span.start < anchor_.start) {
        start_ = span.start;
        end_ = anchor_.end;
    } else {
        start_ = anchor_.start;
        end_ = std::max(anchor_.end, span.end);
    }
    if (isEmpty())
        return;
    // Both halves of a wide character or neither.
    std::vector<VTermScreenCell> cells;
    grid.readLine(start_.line, cells);
    if (isContinuation(cells, start_.column))
        --start_.column;
    grid.readLine(end_.line, cells);
    if (isContinuation(cells, end_.column))
        ++end_.column;
}

void Selection::selectAll(const GridLines& grid)
{
    std::vector<VTermScreenCell> cells;
    for (auto line = grid.endLine() - 1; line >= grid.firstLine(); --line) {
        grid.readLine(line, cells);
        if (std::all_of(cells.begin(), cells.end(), isBlankCell))
            continue;
        begun_ = true;
        unit_ = SelectionUnit::character;
        start_ = {grid.firstLine(), 0};
        end_ = {line, grid.columns()};
        anchor_ = {start_, start_};
        return;
    }
    clear();
}

void Selection::clear()
{
    *this = Selection();
}

bool Selection::contains(GridPoint cell) const
{
    return !(cell < start_) && cell < end_;
}

bool Selection::intersects(std::int64_t line, int fromColumn, int toColumn) const
{
    if (isEmpty() || line < start_.line || line > end_.line)
        return false;
    int from = line == start_.line ? start_.column : 0;
    int to = line == end_.line ? end_.column : INT_MAX;
    return std::max(from, fromColumn) < std::min(to, toColumn);
}

bool Selection::touchesLines(std::int64_t fromLine, std::int64_t toLine) const
{
    return !isEmpty() && start_ < GridPoint{toLine, 0} && GridPoint{fromLine, 0} < end_;
}

void Selection::forgetLinesBefore(std::int64_t line)
{
    if (!begun_)
        return;
    GridPoint first{line, 0};
    if (!(first < end_) && !(first < anchor_.end)) {
        clear();
        return;
    }
    start_ = std::max(start_, first);
    anchor_.start = std::max(anchor_.start, first);
    anchor_.end = std::max(anchor_.end, first);
}

std::string Selection::text(const GridLines& grid) const
{
    std::string text;
    if (isEmpty())
        return text;
    int columns = grid.columns();
    auto first = std::max(start_.line, grid.firstLine());
    auto last = std::min(end_.line, grid.endLine() - 1);
    std::vector<VTermScreenCell> cells;
    for (auto line = first; line <= last; ++line) {
        bool continued = grid.readLine(line, cells);
        int from = line == start_.line ? std::clamp(start_.column, 0, columns) : 0;
        int to = line == end_.line ? std::clamp(end_.column, 0, columns) : columns;
        // Blanks after a line's last character are no part of its text, unless the line wrapped.
        int textEnd = columns;
        while (!continued && textEnd > 0 && isBlankCell(cells[std::size_t(textEnd - 1)]))
            --textEnd;
        to = std::min(to, std::max(from, textEnd));
        for (int column = from; column < to; ++column) {
            const auto& cell = cells[std::size_t(column)];
            if (cell.chars[0] == wideContinuation)
                continue;
            if (cell.chars[0] == 0) {
                text += ' ';
                continue;
            }
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
                appendUtf8(text, cell.chars[i]);
        }
        if (line != last && !continued)
            text += '\n';
    }
    return text;
}

} // namespace sorinex::engine
