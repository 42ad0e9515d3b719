// Start-up of the application on the demo cluster of the test API server, both milestones of one
// start: from making the application object to the first painted cluster window (goal: at most
// 300 ms), and to the first rows of the window's table (goal: at most 1 s). Qt's offscreen platform stands in for a display.
#include "Dorvane/shell/StatusLine.h"
#include "Dorvane/shell/ui/DorvaneApp.h"
#include "Dorvane/shell/ui/TableCentreView.h"
#include "DorvaneVersion.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/ui/QtMainExecutor.h"
#include "tests/support/TestApiServer.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>

namespace {

using namespace dorvane;

struct Bench {
    Bench()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "ApplicationStartup";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
        loop = std::make_unique<ui::QtMainLoop>();
        installed = std::make_unique<async::ScopedMainExecutor>(boost::asio::any_io_executor(loop->executor()));
        kubetest::ServerOptions options;
        options.scenario = "demo";
        server = std::make_unique<kubetest::TestApiServer>(options);
        std::random_device random;
        folder = std::filesystem::temp_directory_path() / ("dorvane-startup-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
        server->writeKubeconfig(folder / "config");
    }
    ~Bench()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::unique_ptr<shell::ui::DorvaneApp> makeApp() const
    {
        shell::ui::DorvaneApp::Options options;
        options.services.environment =
            EnvironmentVariables({{"KUBECONFIG", (folder / "config").string()}, {"HOME", folder.string()}});
        // A fresh defaults file each time: no remembered kind or namespace.
        options.services.defaultsFile = folder / ("defaults-" + std::to_string(++runs) + ".json");
        options.services.releaseVersion = std::string(dorvaneReleaseVersion);
        return std::make_unique<shell::ui::DorvaneApp>(std::move(options));
    }

    template <typename Predicate>
    static bool runUntil(Predicate done, int timeoutMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < timeoutMs)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }

    // The default window, which opens once the kubeconfig has been read off the main thread.
    static shell::ui::ClusterWindow* openDefault(shell::ui::DorvaneApp& app)
    {
        shell::ui::ClusterWindow* opened = nullptr;
        app.openDefaultWindowWhenRead([&](shell::ui::ClusterWindow* window) { opened = window; });
        runUntil([&] { return opened != nullptr; });
        return opened;
    }

    void settle(std::unique_ptr<shell::ui::DorvaneApp>& app) const
    {
        app.reset();
        runUntil([&] { return server->openWatches() == 0; });
    }

    std::unique_ptr<QApplication> application;
    std::unique_ptr<ui::QtMainLoop> loop;
    std::unique_ptr<async::ScopedMainExecutor> installed;
    std::unique_ptr<kubetest::TestApiServer> server;
    std::filesystem::path folder;
    mutable int runs = 0;
};

// Made by main, on its stack: a static one would be destroyed by an exit handler, after the
// statics Qt made meanwhile, and its QApplication would crash on them.
Bench* current = nullptr;

Bench& bench()
{
    return *current;
}

// Counts the window's paint events.
class PaintProbe : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// One start per iteration, timed at both milestones: the first paint of the window (counter
// first_paint_ms) and the first rows of its table (the iteration's time, and first_rows_ms).
void startUpToFirstRows(benchmark::State& state)
{
    auto& b = bench();
    double paintMs = 0, rowsMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto app = b.makeApp();
        auto* window = Bench::openDefault(*app);
        if (!window) {
            state.SkipWithError("the window never opened");
            break;
        }
        PaintProbe probe;
        window->installEventFilter(&probe);
        QTableView* table = nullptr;
        qint64 paintedAt = -1;
        const bool shown = Bench::runUntil([&] {
            if (paintedAt < 0 && probe.painted)
                paintedAt = clock.nsecsElapsed();
            auto* centre = window->findChild<shell::ui::TableCentreView*>();
            table = centre ? centre->shownTable()->findChild<QTableView*>() : nullptr;
            // Rows, or a live list that has none in the context's namespace.
            return paintedAt >= 0 && table && window->session() &&
                   shell::MainListState::of(*window->session()).kind == shell::MainListState::Case::watching &&
                   (table->model()->rowCount() > 0 || !table->isVisible());
        });
        if (shown)
            table->viewport()->repaint();
        const qint64 rowsAt = clock.nsecsElapsed();
        state.SetIterationTime(double(rowsAt) / 1e9);
        window->removeEventFilter(&probe);
        if (paintedAt < 0)
            state.SkipWithError("the window was never painted");
        else if (!shown)
            state.SkipWithError("the table never became live");
        paintMs += double(paintedAt) / 1e6;
        rowsMs += double(rowsAt) / 1e6;
        b.settle(app);
    }
    const double runs = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["first_paint_ms"] = paintMs / runs;
    state.counters["first_rows_ms"] = rowsMs / runs;
}

BENCHMARK(startUpToFirstRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Bench instance;
    current = &instance;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    current = nullptr;
    return 0;
}
