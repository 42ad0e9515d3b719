// The terminal under a flood: output throughput into the engine (`yes`-style lines), the time to
// paint a frame while output keeps coming, and the memory the scrollback holds once it is full.
#include "Sorinex/engine/EngineApp.h"
#include "Sorinex/engine/EngineSurface.h"
#include "Sorinex/ui/GlyphCache.h"
#include "Sorinex/ui/SurfacePainter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace sorinex;

QApplication& application()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static auto* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

struct Terminal {
    explicit Terminal(std::size_t scrollbackBytes = engine::EngineConfig::defaultScrollbackLimitBytes)
    {
        config = engine::EngineConfig::create();
        config->loadText("scrollback-limit = " + std::to_string(scrollbackBytes), "bench");
        config->finalize();
        app = engine::EngineApp::create({}, config.get());
        engine::SurfaceConfig surfaceConfig;
        surfaceConfig.fontMetrics = glyphs;
        surface = engine::EngineSurface::create(app.get(), surfaceConfig);
        // A 1200 x 800 pixel view: about 120 x 40 cells.
        surface->setSize(1200, 800);
    }

    std::unique_ptr<engine::EngineConfig> config;
    std::unique_ptr<engine::EngineApp> app;
    std::shared_ptr<GlyphCache> glyphs = std::make_shared<GlyphCache>();
    std::unique_ptr<engine::EngineSurface> surface;
};

std::string yesFlood(std::size_t bytes)
{
    std::string chunk;
    chunk.reserve(bytes);
    while (chunk.size() + 3 <= bytes)
        chunk += "y\r\n";
    return chunk;
}

// Colourful lines: what `ls --color` or a compiler's diagnostics look like.
std::string colouredFlood(std::size_t bytes)
{
    std::string chunk;
    int i = 0;
    while (chunk.size() < bytes) {
        chunk += "\x1b[38;5;" + std::to_string(i % 256) + "mfile-" + std::to_string(i) +
            "\x1b[0m \x1b[1;38;2;200;120;40mwarning:\x1b[0m something happened here\r\n";
        ++i;
    }
    return chunk;
}

void outputThroughput(benchmark::State& state, const std::string& chunk)
{
    application();
    Terminal terminal;
    for (auto _ : state)
        terminal.surface->feedOutput(chunk);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(chunk.size()));
    state.counters["scrollback_lines"] = double(terminal.surface->scrollbackLines());
}

void BM_OutputThroughputYes(benchmark::State& state)
{
    outputThroughput(state, yesFlood(64 * 1024));
}
BENCHMARK(BM_OutputThroughputYes)->Unit(benchmark::kMicrosecond);

void BM_OutputThroughputColoured(benchmark::State& state)
{
    outputThroughput(state, colouredFlood(64 * 1024));
}
BENCHMARK(BM_OutputThroughputColoured)->Unit(benchmark::kMicrosecond);

// One frame as the view paints it at 30 frames a second while 64 KiB arrive between frames.
void BM_FrameWhileFlooded(benchmark::State& state)
{
    application();
    Terminal terminal;
    auto chunk = colouredFlood(64 * 1024);
    QImage image(1200, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        terminal.surface->feedOutput(chunk);
        state.ResumeTiming();
        QPainter painter(&image);
        SurfacePainter renderer(painter, *terminal.glyphs);
        terminal.surface->draw(renderer);
    }
    state.counters["glyphs_cached"] = terminal.glyphs->size();
}
BENCHMARK(BM_FrameWhileFlooded)->Unit(benchmark::kMillisecond);

// Feeds four times the scrollback bound and reports what the scrollback then holds.
void BM_ScrollbackStaysBounded(benchmark::State& state)
{
    application();
    const auto limit = std::size_t(state.range(0)) << 20;
    auto chunk = colouredFlood(256 * 1024);
    std::size_t held = 0;
    for (auto _ : state) {
        Terminal terminal(limit);
        std::size_t fed = 0;
        while (fed < 4 * limit) {
            terminal.surface->feedOutput(chunk);
            fed += chunk.size();
        }
        held = terminal.surface->scrollbackBytes();
        if (held > limit)
            state.SkipWithError("scrollback grew past its bound");
    }
    state.counters["limit_MiB"] = double(limit) / (1 << 20);
    state.counters["held_MiB"] = double(held) / (1 << 20);
}
BENCHMARK(BM_ScrollbackStaysBounded)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
