// Runs a table's projection where it does not stall the main thread: small lists at once on the
// caller's thread, large ones on a worker thread of its own, whose result is handed back to the main
// thread together with the change against the rows published before. A request made while the
// worker is busy replaces any request still waiting, so a burst of publications costs one projection.
//
// Created, called and destroyed on the main thread; `published` is emitted there, in order, with
// every change applying to the rows of the publication before it.
#pragma once

#include "Dorvane/tables/ProjectionDiff.h"
#include "Dorvane/tables/ResourceProjection.h"
#include "Platform/async/Signal.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace dorvane::tables {

class ProjectionRunner {
public:
    using Rows = std::shared_ptr<const std::vector<Row>>;
    // Runs a function on the main thread later; the application posts onto Qt's event loop.
    using PostToMain = std::function<void(std::function<void()>)>;

    static constexpr std::size_t defaultBackgroundThreshold = 4000;

    ProjectionRunner(TextRules rules, PostToMain postToMain,
                     std::size_t backgroundThreshold = defaultBackgroundThreshold);
    // Stops the worker; a result still on its way to the main thread is dropped.
    ~ProjectionRunner();
    ProjectionRunner(const ProjectionRunner&) = delete;
    ProjectionRunner& operator=(const ProjectionRunner&) = delete;

    void request(ProjectionSource source, ResourceProjection::Intent intent, MetricsStore::Samples samples);

    // The rows of the last publication.
    const Rows& rows() const { return rows_; }
    // True while a request has not been published yet.
    bool pending() const { return outstanding_ > 0; }
    // Main-thread time spent in requests and in taking publications over, in total.
    std::chrono::steady_clock::duration mainThreadTime() const { return mainThreadTime_; }

    async::Signal<void(const watch::RowDiff&)> published;

private:
    struct Job {
        ProjectionSource source;
        ResourceProjection::Intent intent;
        MetricsStore::Samples samples;
    };
    struct Shared;

    // Runs one job against the projection; call with the projection's lock held.
    static std::pair<Rows, watch::RowDiff> run(Shared& shared, const Job& job);
    void take(Rows rows, watch::RowDiff change, std::size_t jobs);
    void work();

    std::size_t backgroundThreshold_;
    std::shared_ptr<Shared> shared_;
    Rows rows_ = std::make_shared<const std::vector<Row>>();
    std::size_t outstanding_ = 0;
    std::chrono::steady_clock::duration mainThreadTime_{};
    std::thread worker_;
};

} // namespace dorvane::tables
