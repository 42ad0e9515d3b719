// The pod watcher's store at 50,000 pods: the main-thread time of one busy window of 500 watch lines
// that delete pods, add new ones at scattered positions and modify others, with the publication
// built off the main thread (as the watcher does at this size) and, for comparison, on it.
#include "Dorvane/stores/PodWatcher.h"

#include "Platform/async/MainExecutor.h"
#include "bench/PublicationWait.h"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include <random>
#include <thread>

using dorvane::PodWatcher;
using dorvane::PodWatchLine;
namespace kube = dorvane::kube;
using Clock = std::chrono::steady_clock;

namespace {

kube::Pod pod(int i, int generation = 0)
{
    kube::Pod pod;
    pod.metadata.emplace();
    pod.metadata->name = "web-" + std::to_string(i);
    pod.metadata->namespaceName = "team";
    pod.metadata->uid = "7c5f0a3e-" + std::to_string(100000 + i);
    pod.metadata->resourceVersion = std::to_string(1000 + i + generation);
    pod.metadata->labels = {{"app", "web"}, {"pod-template-hash", "5d8f9c7b6"}};
    pod.status.emplace();
    pod.status->phase = generation % 2 ? "Running" : "Pending";
    pod.status->podIP = "10.1.2." + std::to_string(i % 250);
    return pod;
}

PodWatchLine line(const char* type, kube::Pod pod)
{
    auto version = pod.metadata->resourceVersion;
    return PodWatchLine{type, std::make_shared<const kube::Pod>(std::move(pod)), std::nullopt, std::move(version)};
}

// The publication at the end of the coalescing window, until it has landed: the main thread's share
// is starting it and the handlers it runs meanwhile (the landing), not the wait between them.
Clock::duration endWindow(boost::asio::io_context& io, PodWatcher& watcher)
{
    const auto published = Clock::now();
    watcher.publish();
    Clock::duration mainThread = Clock::now() - published;
    while (watcher.hasPendingPublication()) {
        const auto start = Clock::now();
        if (io.poll_one() > 0) {
            mainThread += Clock::now() - start;
        } else {
            // A loop that found nothing to do stops; the landing is still to come.
            if (io.stopped())
                io.restart();
            std::this_thread::yield();
        }
    }
    return mainThread;
}

// Arg 1 builds publications off the main thread, 0 on it.
void BM_PodBatchOn50000Pods(benchmark::State& state)
{
    boost::asio::io_context io;
    dorvane::async::ScopedMainExecutor main{io.get_executor()};
    PodWatcher watcher(dorvane::bench::environmentBuilding<PodWatcher::Environment>(state.range(0) != 0));
    kube::PodList list;
    list.metadata.emplace();
    list.metadata->resourceVersion = "1";
    for (int i = 0; i < 50000; ++i)
        list.items.push_back(pod(i));
    watcher.applyList(list);
    endWindow(io, watcher);

    std::mt19937 random(7);
    std::vector<int> present(50000);
    for (int i = 0; i < 50000; ++i)
        present[i] = i;
    int nextPod = 50000;
    int generation = 1;
    Clock::duration mainThread{};
    std::int64_t batches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<PodWatchLine> batch;
        batch.reserve(500);
        for (int e = 0; e < 500; ++e) {
            const auto slot = std::uniform_int_distribution<std::size_t>(0, present.size() - 1)(random);
            if (e % 3 == 0) {
                batch.push_back(line("DELETED", pod(present[slot])));
                present[slot] = nextPod++;
                batch.push_back(line("ADDED", pod(present[slot], generation)));
                ++e;
            } else {
                batch.push_back(line("MODIFIED", pod(present[slot], ++generation)));
            }
        }
        state.ResumeTiming();
        const auto start = Clock::now();
        for (auto& entry : batch)
            watcher.apply(std::move(entry));
        mainThread += Clock::now() - start;
        mainThread += endWindow(io, watcher);
        ++batches;
        state.PauseTiming();
        batch.clear(); // freed outside the measured window
        state.ResumeTiming();
    }
    if (watcher.pods().size() != 50000)
        state.SkipWithError("pods were lost");
    state.counters["main_ms_per_batch"] =
        std::chrono::duration<double, std::milli>(mainThread).count() / double(std::max<std::int64_t>(batches, 1));
}
BENCHMARK(BM_PodBatchOn50000Pods)->ArgName("off_main")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
