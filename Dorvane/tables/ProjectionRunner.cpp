#include "Dorvane/tables/ProjectionRunner.h"

#include "Platform/async/EventLoopGroup.h"

namespace dorvane::tables {

struct ProjectionRunner::Projector {
    explicit Projector(TextRules rules) : projection(std::move(rules)) {}

    ResourceProjection projection;
    Rows last = std::make_shared<const std::vector<Row>>();
};

ProjectionRunner::ProjectionRunner(TextRules rules, std::size_t backgroundThreshold)
    : backgroundThreshold_(backgroundThreshold), projector_(std::make_shared<Projector>(std::move(rules))),
      jobs_([] { return async::EventLoopGroup::shared().makeStrand(); }, "table projection")
{
}

ProjectionRunner::Result ProjectionRunner::run(Projector& projector, const Job& job)
{
    projector.projection.rebuild(job.source, job.intent, job.samples);
    if (projector.projection.lastCallReused())
        return {projector.last, {}};
    Rows rows = projector.projection.sharedResult();
    watch::RowDiff change = projectionDiff(*projector.last, *rows);
    projector.last = rows;
    return {std::move(rows), std::move(change)};
}

void ProjectionRunner::request(ProjectionSource source, ResourceProjection::Intent intent, MetricsStore::Samples samples)
{
    const auto started = std::chrono::steady_clock::now();
    Job job{std::move(source), std::move(intent), std::move(samples)};
    const bool small = job.source.rows->size() < backgroundThreshold_;
    // At once only while nothing is on its way back: every change applies to the rows published before it.
    if (small && !jobs_.busy()) {
        take(run(*projector_, job));
    } else {
        jobs_.submit([projector = projector_, job = std::move(job)] { return run(*projector, job); },
                     [this](Result result) {
                         const auto landed = std::chrono::steady_clock::now();
                         take(std::move(result));
                         mainThreadTime_ += std::chrono::steady_clock::now() - landed;
                     });
    }
    mainThreadTime_ += std::chrono::steady_clock::now() - started;
}

void ProjectionRunner::take(Result result)
{
    rows_ = std::move(result.rows);
    if (!result.change.empty())
        published(result.change);
}

} // namespace dorvane::tables
