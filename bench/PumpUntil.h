// Runs Qt's loop until `done` holds or `milliseconds` have passed; returns whether it holds.
#pragma once

#include <QApplication>
#include <QElapsedTimer>

#include <functional>

namespace benchsupport {

inline bool pumpUntil(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace benchsupport
