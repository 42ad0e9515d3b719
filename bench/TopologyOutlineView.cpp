// The topology pane over 2,000 Cluster API objects of the test API server, shown offscreen with every
// row expanded, polling every 4 s while 20 machines change phase between polls: the main thread's CPU
// time of the pane's own update of the outline (in place by UID) per poll, and that of a whole poll
// (the model's share, the outline's update, layout and painting; goal 5 ms), the first poll (every
// item new, every condition new to the history) apart from the later ones.
#include "Dorvane/detector/ClusterTopologyModel.h"
#include "Dorvane/detector/ui/ClusterTopologyView.h"
#include "Dorvane/session/ClusterSession.h"
#include "Platform/defaults/UserDefaults.h"
#include "bench/CpuTime.h"
#include "bench/PumpUntil.h"
#include "bench/TimedApplication.h"
#include "bench/TopologyEstate.h"

#include <benchmark/benchmark.h>

#include <boost/signals2/connection.hpp>

#include <QEventLoop>
#include <QTimer>
#include <QTreeView>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

namespace {

using namespace dorvane;
using benchsupport::pumpUntil;
using benchsupport::threadSeconds;

constexpr int laterPolls = 5;
constexpr std::size_t changedMachines = 20;

void BM_TopologyOutlineOf2000ObjectsPolled(benchmark::State& state)
{
    std::random_device random;
    const auto folder = std::filesystem::temp_directory_path() / ("dorvane-topology-view-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    {
        benchsupport::timedApplication("TopologyOutlineView_bench");
        kubetest::TestApiServer server({0, 4, ""});
        const auto machines = benchsupport::seedTopologyOf2000Objects(server);
        server.writeKubeconfig(folder / "config");
        ClusterSession::Environment environment;
        environment.defaults = std::make_shared<UserDefaults>(folder / "defaults.json");
        environment.variables =
            EnvironmentVariables({{"KUBECONFIG", (folder / "config").string()}, {"HOME", folder.string()}});
        auto session = ClusterSession::create(environment);
        session->loadKubeConfig("admin");
        if (!pumpUntil([&] { return session->discoveryComplete(); }, 60000)) {
            state.SkipWithError("the session did not connect");
            return;
        }

        for (auto _ : state) {
            auto model = detector::ClusterTopologyModel::create(session);
            // Connected before and after the pane's own handler: the span between is its update.
            double handlerStart = 0;
            std::vector<double> paneMs;
            std::vector<double> publishedAt; // the main thread's CPU clock after each update
            boost::signals2::scoped_connection before = model->changed.connect([&] { handlerStart = threadSeconds(); });
            auto* view = new detector::ui::ClusterTopologyView(model);
            // Qt's loop blocks between events until enough updates came: a loop of processEvents
            // would spin, and its own CPU time would count as the main thread's.
            QEventLoop* waiting = nullptr;
            std::size_t wanted = 0;
            boost::signals2::scoped_connection after = model->changed.connect([&] {
                const double now = threadSeconds();
                paneMs.push_back((now - handlerStart) * 1000.0);
                publishedAt.push_back(now);
                if (waiting && paneMs.size() >= wanted)
                    waiting->quit();
            });
            const auto waitForUpdates = [&](std::size_t count, int milliseconds) {
                QEventLoop loop;
                QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
                wanted = count;
                waiting = &loop;
                if (paneMs.size() < wanted)
                    loop.exec();
                waiting = nullptr;
                return paneMs.size() >= wanted;
            };
            view->resize(1000, 800);
            const double shownAt = threadSeconds();
            view->show();
            if (!waitForUpdates(1, 60000) || !model->hasLoaded()) {
                state.SkipWithError("the topology did not load");
                delete view;
                break;
            }
            view->outline()->expandAll();

            // Between polls, off the main thread, some machines change phase.
            std::atomic<bool> stop = false;
            std::thread churn([&] {
                for (std::size_t round = 0; !stop; ++round) {
                    for (std::size_t m = 0; m < changedMachines; ++m)
                        server.modify({{"cluster.x-k8s.io", "machines"}, kubetest::clusterApiNamespace,
                                       machines[(round * changedMachines + m) % machines.size()]},
                                      [&](boost::json::object& o) {
                                          o["status"].as_object()["phase"] = round % 2 ? "Running" : "Provisioning";
                                      });
                    for (int tenth = 0; tenth < 40 && !stop; ++tenth)
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            });
            // The window opens after one later update, so that the paint of every row just
            // expanded, a cost of the expansion and not of a poll, stays out of it.
            waitForUpdates(paneMs.size() + 1, 2 * 5000);
            const std::size_t firstLater = paneMs.size();
            const double laterStart = publishedAt.back();
            waitForUpdates(firstLater + laterPolls, (laterPolls + 2) * 5000);
            const double laterEnd = publishedAt.back();
            stop = true;
            churn.join();

            const std::size_t later = paneMs.size() - firstLater;
            double laterPane = 0;
            for (std::size_t i = firstLater; i < paneMs.size(); ++i)
                laterPane += paneMs[i];
            state.counters["roots"] = double(view->outline()->model()->rowCount());
            state.counters["pane_update_ms_first_poll"] = paneMs.front();
            state.counters["pane_update_ms_later_polls"] = later ? laterPane / double(later) : -1;
            state.counters["main_thread_ms_first_poll"] = (publishedAt.front() - shownAt) * 1000.0;
            // Everything the main thread did from one update's end to the next one's, painting included.
            state.counters["main_thread_ms_per_later_poll"] = later ? (laterEnd - laterStart) * 1000.0 / double(later) : -1;
            state.counters["later_polls"] = double(later);
            delete view;
            model.reset();
        }
        session->teardown();
        pumpUntil([&] { return session->runningTaskCount() == 0; }, 10000);
        session.reset();
        pumpUntil([] { return false; }, 200);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_TopologyOutlineOf2000ObjectsPolled)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
