// The log viewer's main-thread share while 10 containers of one pod stream 10,000 lines a second
// each from the test API server, merged into one shown, following view (offscreen). Every event
// the main thread handles is timed; the goal is no slice over 16 ms.
#include "Dorvane/logs/LogBufferModel.h"
#include "Dorvane/logs/LogSurfaceModel.h"
#include "Dorvane/logs/ui/LogSurface.h"
#include "bench/TimedApplication.h"
#include "tests/Dorvane/client/ClientTestSupport.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <boost/json.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace dorvane;

benchsupport::TimedApplication& application() { return benchsupport::timedApplication("LogStreamView_bench"); }

constexpr int containerCount = 10;
constexpr int linesPerTick = 10;  // a tick every millisecond: 10,000 lines a second per container
constexpr std::size_t lineBytes = 120;

std::string tickLines(const std::string& container, std::size_t tick)
{
    std::string text;
    for (int i = 0; i < linesPerTick; ++i) {
        std::string line = "2026-12-16T08:00:00Z " + std::string(i == 3 ? "WARN" : "INFO") + " " + container + " tick " +
                           std::to_string(tick) + "." + std::to_string(i) + " ";
        line.resize(lineBytes, 'x');
        if (i > 0)
            text += '\n';
        text += line;
    }
    return text;
}

void LogViewTenFastContainers(benchmark::State& state)
{
    auto& app = application();
    kubetest::TestApiServer server;
    std::vector<std::string> containers;
    boost::json::array specs;
    for (int i = 0; i < containerCount; ++i) {
        containers.push_back("c" + std::to_string(i));
        specs.push_back(boost::json::object{{"name", containers.back()}, {"image", "app:1"}});
    }
    server.seed(boost::json::object{{"apiVersion", "v1"},
                                    {"kind", "Pod"},
                                    {"metadata", {{"name", "web"}, {"namespace", "default"}}},
                                    {"spec", {{"nodeName", "node-1"}, {"containers", specs}}},
                                    {"status", {{"phase", "Running"}}}});
    for (const auto& container : containers) {
        kubetest::LogScript script;
        script.tickLines = 1'000'000;
        script.tickEvery = std::chrono::milliseconds(1);
        script.tickText = [container](std::size_t tick) { return tickLines(container, tick); };
        server.setLogScript("default", "web", container, script);
    }

    client::DynamicClient client{clienttest::tokenConfig(server)};
    auto model = logs::LogSurfaceModel::create("web", "default", containers);
    model->setContext("token");
    model->setClient(client);
    model->setContainer("__all__");
    auto surface = std::make_unique<logs::ui::LogSurface>(model);
    surface->resize(1100, 700);
    surface->show();
    auto lastId = [&] { return model->buffer()->lines().empty() ? 0 : model->buffer()->lines().back().id; };
    // Lines that reached the model: shown, or counted lost at its bounds (its pending ring holds
    // 1 MiB per 0.15 s publication, fewer lines than 100,000 a second bring).
    auto delivered = [&] { return lastId() + model->buffer()->ingressLoss(); };
    // Streaming before measuring.
    QElapsedTimer warm;
    warm.start();
    while (lastId() < 20'000 && warm.elapsed() < 20'000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);

    double maxSlice = 0, p99 = 0, linesPerSecond = 0, deliveredPerSecond = 0;
    std::size_t over16 = 0, slices = 0;
    for (auto _ : state) {
        app.slices.clear();
        app.recording = true;
        const auto firstId = lastId();
        const auto firstDelivered = delivered();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 2000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        app.recording = false;
        linesPerSecond = double(lastId() - firstId) / (double(clock.elapsed()) / 1000.0);
        deliveredPerSecond = double(delivered() - firstDelivered) / (double(clock.elapsed()) / 1000.0);
        auto sorted = app.slices;
        std::sort(sorted.begin(), sorted.end());
        slices = sorted.size();
        maxSlice = sorted.empty() ? 0 : sorted.back();
        p99 = sorted.empty() ? 0 : sorted[sorted.size() * 99 / 100];
        over16 = std::size_t(std::count_if(sorted.begin(), sorted.end(), [](double ms) { return ms > 16.0; }));
    }
    state.counters["max_slice_ms"] = maxSlice;
    state.counters["p99_slice_ms"] = p99;
    state.counters["slices_over_16ms"] = double(over16);
    state.counters["main_thread_events"] = double(slices);
    state.counters["merged_lines_per_s"] = linesPerSecond;
    state.counters["delivered_lines_per_s"] = deliveredPerSecond;
    surface.reset();
    model.reset();
    QApplication::processEvents();
    client.shutdown();
}
BENCHMARK(LogViewTenFastContainers)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
