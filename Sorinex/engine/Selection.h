// What the user selected of a terminal's text: cells between a start and an end in reading order,
// grown from where the gesture began by characters, words or whole lines, and the text copied
// from them (trailing blanks of a line dropped, wrapped lines joined).
#pragma once

#include "Sorinex/engine/GridLines.h"

#include <cstdint>
#include <string>

namespace sorinex::engine {

enum class SelectionUnit { character, word, line };

// The cell under the pointer, and whether the pointer is over its right half (a character
// selection then starts or ends after the cell).
struct PointerCell {
    GridPoint cell;
    bool rightHalf = false;
};

class Selection {
public:
    // A new selection from `at`: empty for characters until the pointer moves, the word or the
    // line under it for the other units.
    void begin(const GridLines& grid, PointerCell at, SelectionUnit unit);
    // Moves the free end to `to`; the end where the selection began and its unit stay.
    void extend(const GridLines& grid, PointerCell to);
    // Everything kept, from the oldest line to the last one with text.
    void selectAll(const GridLines& grid);
    void clear();

    // Whether a gesture began a selection that a Shift-click may extend.
    bool isBegun() const { return begun_; }
    bool isEmpty() const { return !(start_ < end_); }
    SelectionUnit unit() const { return unit_; }
    // The first cell selected and the point just after the last one.
    GridPoint start() const { return start_; }
    GridPoint end() const { return end_; }

    bool contains(GridPoint cell) const;
    // Whether any of the cells from `fromColumn` up to `toColumn` (excluded) of `line` is selected.
    bool intersects(std::int64_t line, int fromColumn, int toColumn) const;
    // Whether any cell of the lines from `fromLine` up to `toLine` (excluded) is selected.
    bool touchesLines(std::int64_t fromLine, std::int64_t toLine) const;
    // The scrollback dropped the lines before `line`.
    void forgetLinesBefore(std::int64_t line);

    std::string text(const GridLines& grid) const;

private:
    struct Span {
        GridPoint start;
        GridPoint end;
    };
    Span spanAt(const GridLines& grid, PointerCell at) const;

    bool begun_ = false;
    SelectionUnit unit_ = SelectionUnit::character;
    // What the gesture began on: a single point for characters, a word or line for the others.
    Span anchor_;
    GridPoint start_;
    GridPoint end_;
};

} // namespace sorinex::engine
