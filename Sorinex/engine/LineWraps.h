// Which rows of the screen run on into the row below because the text wrapped there, which this
// libvterm does not record. It learns it from the screen's callbacks, in the order libvterm makes
// them: a glyph written in a row's last column, then, with no cursor report in between, one written
// at the start of the next row (after the scroll that wrapping at the bottom causes) is a wrap.
// Erasing or rewriting a row's last column ends its wrap.
#pragma once

#include <vterm.h>

#include <vector>

namespace sorinex::engine {

class LineWraps {
public:
    LineWraps(int rows, int columns);

    bool continued(int row) const;
    void setContinued(int row, bool continued);

    // libvterm's screen callbacks.
    void damage(const VTermRect& rect);
    void moveCursor(VTermPos position);
    void moveRect(const VTermRect& dest, const VTermRect& src);
    void resize(int rows, int columns);
    // The mark of the next row libvterm pushes into the scrollback: rows leave from the top, in
    // order, before the move that scrolls the rest up.
    bool takePushed();
    // A line libvterm takes back from the scrollback while it grows; it lands on the top row.
    void popped(bool continued);

    // The alternate screen has rows of its own; the main screen's come back when it ends.
    void switchScreen(bool alternate);

private:
    void ensureRows(int rows);

    std::vector<bool> continued_;
    std::vector<bool> otherScreen_;
    int columns_;
    // The row whose last column was just written, while the next glyph may wrap from it.
    int wrapCandidate_ = -1;
    std::size_t pushedSinceMove_ = 0;
    std::vector<bool> popped_;
};

} // namespace sorinex::engine
