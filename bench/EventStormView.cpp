// The event stream pane following a storm of 5,000 events a second from the test API server's demo
// for 90 s (the server in a child process), shown offscreen: the watch lines applied, the main
// thread's CPU time per publication (goal 2 ms) as the rows' signal takes it and all in (the lines
// applied, layout and painting included, and split by the kind of event the main thread handled),
// its slices over 16 ms, the RSS after the first minute
// (goal: flat), and the whole process's CPU beside that of `kubectl get events -A --watch -o json`
// following the same storm.
#include "Dorvane/events/FirehoseModel.h"
#include "Dorvane/events/ui/FirehoseView.h"
#include "Dorvane/session/ClusterSession.h"
#include "Platform/defaults/UserDefaults.h"
#include "bench/CpuTime.h"
#include "bench/KubectlProcess.h"
#include "bench/PumpUntil.h"
#include "bench/ServerProcess.h"
#include "bench/TimedApplication.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <random>


namespace {

using benchsupport::processSeconds;
using benchsupport::pumpUntil;
using benchsupport::threadSeconds;

using namespace dorvane;

constexpr double stormRate = 5000;
constexpr int stormSeconds = 90;
constexpr int settledSeconds = 60; // RSS is compared from here to the end

// Counts the paints of the list's rows while the storm is recorded.
class PaintCounter : public QObject {
public:
    using QObject::QObject;
    std::size_t paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_EventStormFollowedByTheStreamPane(benchmark::State& state)
{
    std::random_device random;
    const auto folder = std::filesystem::temp_directory_path() / ("dorvane-storm-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    const auto kubeconfig = folder / "config";
    {
        // Forked first: the child must not inherit the application's threads.
        benchsupport::ServerProcess server({"demo", stormRate, kubeconfig});
        auto& app = benchsupport::timedApplication("EventStormView_bench");
        for (auto _ : state) {
            ClusterSession::Environment environment;
            environment.defaults = std::make_shared<UserDefaults>(folder / "defaults.json");
            environment.variables =
                EnvironmentVariables({{"KUBECONFIG", kubeconfig.string()}, {"HOME", folder.string()}});
            auto session = ClusterSession::create(environment);
            session->loadKubeConfig(std::string("token"));
            if (!pumpUntil([&] { return session->phase() == ClusterSession::ConnectionPhase::connected(); }, 30000)) {
                state.SkipWithError("the session did not connect");
                break;
            }
            auto model = events::FirehoseModel::create(session, std::chrono::milliseconds(150));
            std::size_t batches = 0, publications = 0;
            auto countBatches = model->bufferChanged.connect([&] { ++batches; });
            // The pane's share of a publication: every slot of the rows' signal, the view's among them.
            double publishing = 0, publicationStart = 0;
            auto publicationStarts = model->rowsChanged.connect([&] { publicationStart = threadSeconds(); },
                                                                 boost::signals2::at_front);
            auto* pane = new events::ui::FirehoseView(model);
            // Connected after the pane's slots, so that they run before it.
            auto publicationEnds = model->rowsChanged.connect([&] {
                ++publications;
                publishing += threadSeconds() - publicationStart;
            });
            pane->resize(900, 700);
            pane->show();
            PaintCounter listPaints;
            pane->list()->viewport()->installEventFilter(&listPaints);
            if (!pumpUntil([&] { return model->state() == events::FirehoseModel::StreamState::live(); }, 30000)) {
                state.SkipWithError("the stream did not go live");
                delete pane;
                break;
            }
            benchsupport::BackgroundKubectl kubectl(kubeconfig, {"get", "events", "-A", "--watch", "-o", "json"},
                                                    benchsupport::BackgroundKubectl::Output::discarded);
            const double kubectlBefore = kubectl.cpuSeconds();
            const double mainBefore = threadSeconds();
            const double processBefore = processSeconds();
            const auto batchesBefore = batches;
            const auto linesBefore = model->linesTaken();
            const auto publishedBefore = publications;
            publishing = 0;
            listPaints.paints = 0;
            app.slices.clear();
            app.cpuByEventType.clear();
            app.longestCpuSlice = 0;
            app.longestSlice = 0;
            app.longestSliceType = QEvent::None;
            app.longestCpuSliceType = QEvent::None;
            app.recording = true;
            // Qt's own loop, which sleeps while nothing happens: the main thread's CPU time is the pane's.
            double settledRSS = 0;
            QElapsedTimer clock;
            clock.start();
            QEventLoop storm;
            QTimer::singleShot(settledSeconds * 1000, &storm, [&] { settledRSS = residentMiB(); });
            QTimer::singleShot(stormSeconds * 1000, &storm, &QEventLoop::quit);
            storm.exec();
            app.recording = false;
            const double seconds = double(clock.elapsed()) / 1000.0;
            const double mainCPU = threadSeconds() - mainBefore;
            const double processCPU = processSeconds() - processBefore;
            const double kubectlCPU = kubectl.cpuSeconds() - kubectlBefore;
            const auto published = publications - publishedBefore;
            const double longest = app.slices.empty() ? 0 : *std::max_element(app.slices.begin(), app.slices.end());

            state.counters["lines_applied_per_s"] = double(model->linesTaken() - linesBefore) / seconds;
            state.counters["watch_batches"] = double(batches - batchesBefore);
            state.counters["publications"] = double(published);
            state.counters["main_ms_per_publication"] = published ? publishing * 1000.0 / double(published) : 0;
            state.counters["main_core_share"] = mainCPU / seconds;
            state.counters["longest_main_slice_ms"] = longest;
            state.counters["longest_main_slice_cpu_ms"] = app.longestCpuSlice;
            // Which kind of work those slices were (a QEvent::Type: 12 paint, 77 update request, 43 posted call, 1 timer).
            state.counters["longest_main_slice_event_type"] = double(app.longestSliceType);
            state.counters["longest_main_slice_cpu_event_type"] = double(app.longestCpuSliceType);
            state.counters["main_slices_over_16ms"] =
                double(std::count_if(app.slices.begin(), app.slices.end(), [](double ms) { return ms > 16; }));
            state.counters["list_paints_per_publication"] =
                published ? double(listPaints.paints) / double(published) : 0;
            state.counters["main_ms_per_publication_all_in"] = published ? mainCPU * 1000.0 / double(published) : 0;
            // Where the main thread's time goes, a publication's share of each kind of event.
            const auto perPublication = [&](std::initializer_list<QEvent::Type> types) {
                double ms = 0;
                for (const auto type : types)
                    ms += app.cpuByEventType[type];
                return published ? ms / double(published) : 0;
            };
            state.counters["main_ms_per_publication_painting"] = perPublication({QEvent::UpdateRequest, QEvent::Paint});
            state.counters["main_ms_per_publication_timers"] = perPublication({QEvent::Timer});
            state.counters["main_ms_per_publication_posted_calls"] = perPublication({QEvent::MetaCall});
            state.counters["main_ms_per_publication_other_events"] = [&] {
                double other = 0;
                for (const auto& [type, ms] : app.cpuByEventType)
                    if (type != QEvent::UpdateRequest && type != QEvent::Paint && type != QEvent::Timer &&
                        type != QEvent::MetaCall)
                        other += ms;
                return published ? other / double(published) : 0;
            }();
            state.counters["rss_growth_after_60s_MiB"] = residentMiB() - settledRSS;
            state.counters["process_cpu_s"] = processCPU;
            state.counters["kubectl_cpu_s"] = kubectlCPU;
            state.counters["rows_shown"] = double(model->rows().size());

            delete pane;
            countBatches.disconnect();
            publicationStarts.disconnect();
            publicationEnds.disconnect();
            model.reset();
            std::weak_ptr<ClusterSession> weak = session;
            session->teardown();
            pumpUntil([&] { return session->runningTaskCount() == 0; }, 10000);
            session.reset();
            pumpUntil([&] { return weak.expired(); }, 10000);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_EventStormFollowedByTheStreamPane)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
