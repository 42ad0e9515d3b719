// An offscreen QApplication that times each event the main thread handles, from its outermost
// delivery, while `recording`: the slices a view benchmark holds against its 16 ms goal.
#pragma once

#include "Platform/async/MainExecutor.h"
#include "Platform/ui/QtMainExecutor.h"

#include <QApplication>

#include <chrono>
#include <vector>

namespace benchsupport {

class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth_++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        const auto start = std::chrono::steady_clock::now();
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        if (recording)
            slices.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        return handled;
    }

    bool recording = false;
    std::vector<double> slices; // milliseconds

private:
    int depth_ = 0;
};

// The benchmark's one application, with Qt's loop as the main executor.
inline TimedApplication& timedApplication(const char* name)
{
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    static TimedApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new TimedApplication(argc, argv);
    }();
    static auto* loop = new dorvane::ui::QtMainLoop();
    static auto* installed = new dorvane::async::ScopedMainExecutor(boost::asio::any_io_executor(loop->executor()));
    (void)installed;
    return *app;
}

} // namespace benchsupport
