// The keys both search lists share, wherever the key press lands (the search field or the list's
// window): Down and Up move the highlight by one, Escape closes. The field keeps its caret.
#pragma once

#include <QKeyEvent>

#include <functional>

namespace dorvane::palette::ui {

/// True when the key was one of the list's and was handled.
inline bool handleSearchListKey(const QKeyEvent& event, const std::function<void(int)>& move,
                                const std::function<void()>& close)
{
    switch (event.key()) {
    case Qt::Key_Down:
        move(1);
        return true;
    case Qt::Key_Up:
        move(-1);
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        return false;
    }
}

} // namespace dorvane::palette::ui
