// The view-test process's one application. Qt allows one per process: a second, or a case's own
// destroyed at its end, takes the main thread's event dispatcher and the widget registry with it,
// and the objects made before it then get timer events after they are gone.
#pragma once

#include <QApplication>

namespace dorvane::test {

// Made on first use, offscreen, and kept for the life of the process.
QApplication& processApplication();

} // namespace dorvane::test
