#include "Sorinex/engine/LineWraps.h"

#include <algorithm>

namespace sorinex::engine {

LineWraps::LineWraps(int rows, int columns) : continued_(std::size_t(std::max(rows, 0)), false), columns_(columns) {}

bool LineWraps::continued(int row) const
{
    return row >= 0 && std::size_t(row) < continued_.size() && continued_[std::size_t(row)];
}

void LineWraps::setContinued(int row, bool continued)
{
    if (row >= 0 && std::size_t(row) < continued_.size())
        continued_[std::size_t(row)] = continued;
}

void LineWraps::ensureRows(int rows)
{
    if (rows > 0 && std::size_t(rows) > continued_.size())
        continued_.resize(std::size_t(rows), false);
}

void LineWraps::damage(const VTermRect& rect)
{
    pushedSinceMove_ = 0;
    bool glyphSized = rect.end_row - rect.start_row == 1 && rect.end_col - rect.start_col >= 1 &&
        rect.end_col - rect.start_col <= 2;
    if (glyphSized && rect.start_col == 0 && wrapCandidate_ >= 0 && rect.start_row == wrapCandidate_ + 1) {
        setContinued(wrapCandidate_, true);
        wrapCandidate_ = -1;
        return;
    }
    bool reachesRowEnd = rect.end_col >= columns_;
    if (reachesRowEnd) {
        for (int row = rect.start_row; row < rect.end_row; ++row)
            setContinued(row, false);
    }
    if (glyphSized && reachesRowEnd)
        wrapCandidate_ = rect.start_row;
    else if (!(rect.start_col == 0 && reachesRowEnd))
        // Whole rows erased are the scroll that a wrap at the bottom makes; anything else ends it.
        wrapCandidate_ = -1;
}

void LineWraps::moveCursor(VTermPos position)
{
    // A run of text that ends in the last column reports the cursor there; any other report
    // means the cursor moved on its own, and the next glyph does not wrap.
    if (position.row != wrapCandidate_ || position.col != columns_ - 1)
        wrapCandidate_ = -1;
}

void LineWraps::moveRect(const VTermRect& dest, const VTermRect& src)
{
    pushedSinceMove_ = 0;
    bool wholeRows = dest.start_col == 0 && src.start_col == 0 && dest.end_col == src.end_col;
    if (!wholeRows) {
        wrapCandidate_ = -1;
        return;
    }
    int shift = dest.start_row - src.start_row;
    ensureRows(std::max(dest.end_row, src.end_row));
    // Rows moving up are copied from the top down, rows moving down from the bottom up.
    for (int i = 0; i < src.end_row - src.start_row; ++i) {
        int row = shift <= 0 ? src.start_row + i : src.end_row - 1 - i;
        setContinued(row + shift, continued(row));
    }
    if (wrapCandidate_ >= src.start_row && wrapCandidate_ < src.end_row && wrapCandidate_ + shift >= 0)
        wrapCandidate_ += shift;
    else
        wrapCandidate_ = -1;
}

void LineWraps::resize(int rows, int columns)
{
    columns_ = columns;
    continued_.resize(std::size_t(std::max(rows, 0)), false);
    // Each line taken back pushed the ones before it down a row.
    auto count = int(popped_.size());
    for (int i = 0; i < count; ++i)
        setContinued(count - 1 - i, popped_[std::size_t(i)]);
    popped_.clear();
    wrapCandidate_ = -1;
    pushedSinceMove_ = 0;
}

bool LineWraps::takePushed()
{
    auto row = pushedSinceMove_++;
    return row < continued_.size() && continued_[row];
}

void LineWraps::popped(bool continued)
{
    popped_.push_back(continued);
}

void LineWraps::switchScreen(bool alternate)
{
    auto rows = continued_.size();
    if (alternate) {
        otherScreen_ = std::move(continued_);
        continued_.assign(rows, false);
    } else {
        continued_ = std::move(otherScreen_);
        otherScreen_.clear();
        continued_.resize(rows, false);
    }
    wrapCandidate_ = -1;
    pushedSinceMove_ = 0;
}

} // namespace sorinex::engine
