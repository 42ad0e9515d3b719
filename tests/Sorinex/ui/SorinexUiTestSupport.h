// What the terminal's widget tests share: one application for the process, an event loop that
// runs until a condition holds, and key events as the window system would deliver them.
#pragma once

#include "Platform/async/MainExecutor.h"
#include "Platform/ui/QtMainExecutor.h"
#include "tests/Platform/ui/TestApplication.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>

#include <functional>
#include <memory>

namespace sorinex::testing {

inline QApplication& application()
{
    return dorvane::test::processApplication();
}

// The Qt main executor, installed for the whole test process.
inline boost::asio::any_io_executor mainExecutor()
{
    application();
    static auto* loop = new dorvane::ui::QtMainLoop();
    static auto* installed = new dorvane::async::ScopedMainExecutor(boost::asio::any_io_executor(loop->executor()));
    (void)installed;
    return dorvane::async::mainExecutor();
}

// Runs the event loop until `done` holds; generous deadlines keep a loaded machine from failing.
inline bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Runs the event loop for a while (for "nothing else happens" checks).
inline void runFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

inline void pressKey(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &release);
}

inline void typeText(QWidget* target, const QString& text)
{
    for (QChar c : text) {
        int key = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode();
        pressKey(target, key, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
    }
}

} // namespace sorinex::testing
