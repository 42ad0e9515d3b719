#include "Dorvane/tables/ProjectionRunner.h"

#include <algorithm>

namespace dorvane::tables {

// What the main thread and the worker share. Results reach the main thread through a weak
// reference to it, so a runner that is gone drops them.
struct ProjectionRunner::Shared {
    Shared(TextRules rules, PostToMain post) : projection(std::move(rules)), postToMain(std::move(post)) {}

    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Job> waiting;
    std::size_t waitingRequests = 0; // requests folded into `waiting`
    bool stopping = false;
    ProjectionRunner* owner = nullptr; // read on the main thread only

    std::mutex projectionMutex;
    ResourceProjection projection;
    Rows last = std::make_shared<const std::vector<Row>>();
    PostToMain postToMain;
};

ProjectionRunner::ProjectionRunner(TextRules rules, PostToMain postToMain, std::size_t backgroundThreshold)
    : backgroundThreshold_(backgroundThreshold), shared_(std::make_shared<Shared>(std::move(rules), std::move(postToMain)))
{
    shared_->owner = this;
    worker_ = std::thread([this] { work(); });
}

ProjectionRunner::~ProjectionRunner()
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        shared_->owner = nullptr;
    }
    shared_->wake.notify_all();
    worker_.join();
}

std::pair<ProjectionRunner::Rows, watch::RowDiff> ProjectionRunner::run(Shared& shared, const Job& job)
{
    shared.projection.rebuild(job.source, job.intent, job.samples);
    if (shared.projection.lastCallReused())
        return {shared.last, {}};
    Rows rows = shared.projection.sharedResult();
    watch::RowDiff change = projectionDiff(*shared.last, *rows);
    shared.last = rows;
    return {std::move(rows), std::move(change)};
}

void ProjectionRunner::request(ProjectionSource source, ResourceProjection::Intent intent, MetricsStore::Samples samples)
{
    const auto started = std::chrono::steady_clock::now();
    Job job{std::move(source), std::move(intent), std::move(samples)};
    const bool small = job.source.rows->size() < backgroundThreshold_;
    ++outstanding_;
    // At once only while nothing is on its way back: every change applies to the rows published before it.
    if (small && outstanding_ == 1) {
        std::pair<Rows, watch::RowDiff> result;
        {
            std::lock_guard projectionLock(shared_->projectionMutex);
            result = run(*shared_, job);
        }
        take(std::move(result.first), std::move(result.second), 1);
    } else {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->waiting = std::move(job);
            ++shared_->waitingRequests;
        }
        shared_->wake.notify_one();
    }
    mainThreadTime_ += std::chrono::steady_clock::now() - started;
}

void ProjectionRunner::take(Rows rows, watch::RowDiff change, std::size_t jobs)
{
    outstanding_ -= std::min(outstanding_, jobs);
    rows_ = std::move(rows);
    if (!change.empty())
        published(change);
}

void ProjectionRunner::work()
{
    std::shared_ptr<Shared> shared = shared_;
    for (;;) {
        Job job;
        std::size_t jobs = 0;
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->stopping || shared->waiting; });
            if (shared->stopping)
                return;
            job = std::move(*shared->waiting);
            jobs = shared->waitingRequests;
            shared->waiting.reset();
            shared->waitingRequests = 0;
        }
        std::pair<Rows, watch::RowDiff> result;
        {
            std::lock_guard projectionLock(shared->projectionMutex);
            result = run(*shared, job);
        }
        std::weak_ptr<Shared> weak = shared;
        shared->postToMain([weak, rows = std::move(result.first), change = std::move(result.second), jobs]() mutable {
            std::shared_ptr<Shared> alive = weak.lock();
            if (!alive || !alive->owner)
                return;
            const auto started = std::chrono::steady_clock::now();
            alive->owner->take(std::move(rows), std::move(change), jobs);
            alive->owner->mainThreadTime_ += std::chrono::steady_clock::now() - started;
        });
    }
}

} // namespace dorvane::tables
