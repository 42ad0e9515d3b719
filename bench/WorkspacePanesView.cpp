// A workspace window of 8 panes over 4 distinct lists of 10,000 pods each (every list shown twice),
// on one session of the test API server (in a child process) while its pods change 500 times a
// second, shown offscreen: the main thread's CPU time per publication period (0.15 s) for the whole
// window (goal 4 ms: everything the main thread does in one period, the four lists' watch events and
// publications and the eight panes' share of them, measured without timing each event), then where
// it goes by kind of event; the distinct watchers the session's multiplexer shares for the panes
// (goal 4, one watch each), and the heap the window holds per shown pane row beyond the shared
// watchers' (goal 0.5 KiB).
#include "Dorvane/session/SessionStore.h"
#include "Dorvane/workspaces/WorkspaceStore.h"
#include "Dorvane/workspaces/ui/PaneRowsItemModel.h"
#include "Dorvane/workspaces/ui/WorkspacePaneView.h"
#include "Dorvane/workspaces/ui/WorkspaceWindow.h"
#include "Platform/defaults/UserDefaults.h"
#include "bench/CpuTime.h"
#include "bench/PumpUntil.h"
#include "bench/ServerProcess.h"
#include "bench/TimedApplication.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <malloc.h>
#include <random>
#include <set>
#include <utility>

namespace {

using namespace dorvane;
using namespace dorvane::workspaces;
using benchsupport::pumpUntil;

constexpr int podCount = 10000;
constexpr double churnRate = 500;
constexpr double publicationSeconds = 0.15;
constexpr int measuredSeconds = 20;
constexpr int recordedSeconds = 10;

double heapBytes() { return double(mallinfo2().uordblks); }

// The four lists: all pods, and three field selectors that every pod passes.
std::vector<std::optional<std::string>> listSelectors()
{
    return {std::nullopt, "status.phase!=Unknown", "metadata.namespace!=none", "metadata.name!=none"};
}

void BM_WorkspaceOfEightPanesUnderChurn(benchmark::State& state)
{
    std::random_device random;
    const auto folder = std::filesystem::temp_directory_path() / ("dorvane-workspace-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    const auto kubeconfig = folder / "config";
    {
        // Forked first: the child must not inherit the application's threads.
        benchsupport::ServerProcess server({"pods:" + std::to_string(podCount), 0, kubeconfig, churnRate});
        auto& app = benchsupport::timedApplication("WorkspacePanesView_bench");
        ClusterSession::Environment environment;
        environment.defaults = std::make_shared<UserDefaults>(folder / "defaults.json");
        environment.variables = EnvironmentVariables({{"KUBECONFIG", kubeconfig.string()}, {"HOME", folder.string()}});
        SessionStore sessions(environment);
        WorkspaceStore workspaces(folder / "workspaces.json");
        Workspace workspace;
        workspace.name = "Eight panes";
        workspace.context = "token";
        for (int copy = 0; copy < 2; ++copy)
            for (const auto& selector : listSelectors()) {
                WorkspacePane pane;
                pane.kindID = "pods";
                pane.fieldSelector = selector;
                workspace.panes.push_back(pane);
            }
        workspaces.save(workspace);
        // The watchers held first, so the window's heap is measured beyond theirs.
        auto session = sessions.acquire("token");
        if (!pumpUntil([&] { return session->discoveryComplete() && session->watchClient(); }, 60000)) {
            state.SkipWithError("the session did not connect");
            return;
        }
        std::vector<watch::WatchMultiplexer::Lease> shared;
        for (const auto& selector : listSelectors())
            shared.push_back(session->watchMultiplexer().acquire(*session->kind("pods"), std::nullopt, std::nullopt,
                                                                 selector, session->watchClient()));
        auto listed = [&] {
            return std::all_of(shared.begin(), shared.end(), [](const auto& lease) {
                return lease->state() == watch::ResourceWatcher::State::watching() && lease->rows().size() >= podCount / 2;
            });
        };
        if (!pumpUntil(listed, 120000)) {
            state.SkipWithError("the lists did not load");
            return;
        }
        for (auto _ : state) {
            const double heapBefore = heapBytes();
            auto* window = new workspaces::ui::WorkspaceWindow({sessions, workspaces, {}, {}}, workspace.id);
            window->show();
            const auto views = window->paneViews();
            pumpUntil([&] {
                return std::all_of(views.begin(), views.end(), [](auto* view) { return view->rows().rowCount() > 0; });
            }, 30000);
            std::size_t shownRows = 0;
            for (auto* view : views)
                shownRows += std::size_t(view->rows().rowCount());
            const double heapPerRow = (heapBytes() - heapBefore) / double(std::max<std::size_t>(1, shownRows));

            // The main thread's CPU time (and the watchers' publications) over `seconds` of churn.
            // The loop sleeps between events, so only the window's own work is counted.
            const auto churnFor = [&](int seconds) {
                std::int64_t publications = 0;
                for (const auto& lease : shared)
                    publications -= lease->diagnostics().publications;
                const double cpuBefore = benchsupport::threadSeconds();
                QEventLoop churn;
                QTimer::singleShot(seconds * 1000, &churn, &QEventLoop::quit);
                churn.exec();
                const double cpu = benchsupport::threadSeconds() - cpuBefore;
                for (const auto& lease : shared)
                    publications += lease->diagnostics().publications;
                return std::pair(cpu * 1000, double(publications));
            };
            // Unrecorded: timing each event costs the main thread two clock reads of its own.
            const auto [cpuMs, publications] = churnFor(measuredSeconds);
            const double periods = measuredSeconds / publicationSeconds;
            state.counters["main_ms_per_publication"] = cpuMs / periods;
            state.counters["watcher_publications_per_period"] = publications / periods;

            // Then recorded, for where the main thread's time goes: a period's share of each kind
            // of event it handled.
            app.slices.clear();
            app.cpuByEventType.clear();
            app.recording = true;
            const double recordedMs = churnFor(recordedSeconds).first;
            app.recording = false;
            const double recordedPeriods = recordedSeconds / publicationSeconds;
            const auto perPeriod = [&](std::initializer_list<QEvent::Type> types) {
                double ms = 0;
                for (const auto type : types)
                    ms += app.cpuByEventType[type];
                return ms / recordedPeriods;
            };
            double handled = 0;
            for (const auto& [type, ms] : app.cpuByEventType)
                handled += ms;
            state.counters["main_ms_per_publication_recorded"] = recordedMs / recordedPeriods;
            state.counters["main_ms_per_publication_painting"] = perPeriod({QEvent::UpdateRequest, QEvent::Paint});
            state.counters["main_ms_per_publication_layout"] = perPeriod({QEvent::LayoutRequest});
            state.counters["main_ms_per_publication_timers"] = perPeriod({QEvent::Timer});
            state.counters["main_ms_per_publication_posted_calls"] = perPeriod({QEvent::MetaCall});
            state.counters["main_ms_per_publication_outside_events"] = (recordedMs - handled) / recordedPeriods;
            state.counters["main_events_per_period"] = double(app.slices.size()) / recordedPeriods;
            state.counters["heap_bytes_per_shown_row"] = heapPerRow;
            std::set<const watch::ResourceWatcher*> distinct;
            for (auto* view : views)
                distinct.insert(view->model().watcher().get());
            state.counters["distinct_watchers"] = double(distinct.size());
            state.counters["shown_rows"] = double(shownRows);
            window->close();
            pumpUntil([] { return false; }, 200);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

BENCHMARK(BM_WorkspaceOfEightPanesUnderChurn)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
