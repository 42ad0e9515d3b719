// Runs a table's projection where it does not stall the main thread: small lists at once on the
// caller's thread, large ones off it on the event-loop group (`async::LatestWins`), whose result is
// handed back to the main thread together with the change against the rows published before. One
// projection is in flight at a time; a request made meanwhile replaces any request still waiting, so
// a burst of publications costs at most two projections.
//
// Created, called and destroyed on the main thread, with the main executor installed; `published`
// is emitted there, in order, with every change applying to the rows of the publication before it.
#pragma once

#include "Dorvane/tables/ProjectionDiff.h"
#include "Dorvane/tables/ResourceProjection.h"
#include "Platform/async/LatestWins.h"
#include "Platform/async/Signal.h"

#include <chrono>
#include <cstddef>
#include <memory>

namespace dorvane::tables {

class ProjectionRunner {
public:
    using Rows = std::shared_ptr<const std::vector<Row>>;

    static constexpr std::size_t defaultBackgroundThreshold = 4000;

    explicit ProjectionRunner(TextRules rules, std::size_t backgroundThreshold = defaultBackgroundThreshold);
    // A result still on its way to the main thread is dropped.
    ~ProjectionRunner() = default;
    ProjectionRunner(const ProjectionRunner&) = delete;
    ProjectionRunner& operator=(const ProjectionRunner&) = delete;

    void request(ProjectionSource source, ResourceProjection::Intent intent, MetricsStore::Samples samples);

    // The rows of the last publication.
    const Rows& rows() const { return rows_; }
    // True while a request has not been published yet.
    bool pending() const { return jobs_.busy(); }
    // Main-thread time spent in requests and in taking publications over, in total.
    std::chrono::steady_clock::duration mainThreadTime() const { return mainThreadTime_; }

    async::Signal<void(const watch::RowDiff&)> published;

private:
    struct Job {
        ProjectionSource source;
        ResourceProjection::Intent intent;
        MetricsStore::Samples samples;
    };
    // The projection and the rows it published last: used by one job at a time, on the main thread
    // while nothing is in flight, else by the job in flight.
    struct Projector;
    struct Result {
        Rows rows;
        watch::RowDiff change;
    };

    static Result run(Projector& projector, const Job& job);
    void take(Result result);

    std::size_t backgroundThreshold_;
    std::shared_ptr<Projector> projector_;
    Rows rows_ = std::make_shared<const std::vector<Row>>();
    std::chrono::steady_clock::duration mainThreadTime_{};
    async::LatestWins jobs_; // last: a result on its way lands only while the rest is here
};

} // namespace dorvane::tables
