// An offscreen QApplication that times each event the main thread handles, from its outermost
// delivery, while `recording`: the slices a view benchmark holds against its 16 ms goal, and the
// main thread's CPU time by the type of the outermost event (painting, layout timers, posted calls),
// which says where it goes.
#pragma once

#include "bench/CpuTime.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/ui/QtMainExecutor.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <map>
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
        const auto type = event->type(); // the event may be gone once handled
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = recording ? threadSeconds() : 0;
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        if (recording) {
            slices.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (slices.back() > longestSlice) {
                longestSlice = slices.back();
                longestSliceType = type;
            }
            const double cpu = (threadSeconds() - cpuStart) * 1000.0;
            cpuByEventType[type] += cpu;
            if (cpu > longestCpuSlice) {
                longestCpuSlice = cpu;
                longestCpuSliceType = type;
            }
        }
        return handled;
    }

    bool recording = false;
    std::vector<double> slices; // milliseconds
    double longestSlice = 0; // milliseconds, wall clock
    QEvent::Type longestSliceType = QEvent::None; // the outermost event of that slice
    std::map<QEvent::Type, double> cpuByEventType; // milliseconds
    double longestCpuSlice = 0; // milliseconds: a slice's own work, without the waits of a loaded machine
    QEvent::Type longestCpuSliceType = QEvent::None; // the outermost event of that slice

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
