// Builds a store's next snapshot and its diff where it does not stall the main thread: for a small
// store at once, on the caller's thread; for a large one on a serial executor of its own, after
// which the result lands on the main thread. One build at a time: a store that wants to publish
// while one is on its way waits for it to land, so that every diff applies to the snapshot
// published just before it.
//
// Main thread only. The work runs on the strand and may read only what it holds itself (immutable
// snapshots and shared rows); the landing runs on the main thread. Builds run as tasks of the
// owner's task set: when the owner goes, or `cancel` is called, a build in flight is dropped and
// its result freed off the main thread, never landed.
#pragma once

#include "Platform/async/BackgroundRelease.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/async/RunOn.h"
#include "Platform/async/Sleep.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace dorvane::watch {

class PublicationBuilder {
public:
    using MakeStrand = std::function<boost::asio::any_io_executor()>;

    // Stores of fewer rows build at once: below this, a hop costs more than the work.
    static constexpr std::size_t defaultBackgroundRows = 4000;

    // `tasks` must outlive nothing of this builder's: put it after the builder among the owner's
    // members, so that it cancels the builds first.
    PublicationBuilder(async::OwnedTasks& tasks, MakeStrand makeStrand, std::size_t backgroundRows)
        : tasks_(tasks), makeStrand_(std::move(makeStrand)), backgroundRows_(backgroundRows)
    {
    }
    PublicationBuilder(const PublicationBuilder&) = delete;
    PublicationBuilder& operator=(const PublicationBuilder&) = delete;

    // A build is on its way and has not landed.
    bool busy() const { return task_.has_value(); }
    // Whether a store of `rows` rows is built off the main thread.
    bool offMainFor(std::size_t rows) const { return rows >= backgroundRows_; }

    // Runs `work()` for a store of `rows` rows, then `land(result)` on the main thread. Call only
    // when not busy.
    template <typename Work, typename Land>
    void build(std::size_t rows, Work work, Land land)
    {
        if (!offMainFor(rows)) {
            land(work());
            return;
        }
        if (!strand_)
            strand_ = makeStrand_();
        task_ = tasks_.spawn(offMain(this, *strand_, std::move(work), std::move(land)), "publication build");
    }

    // Drops the build in flight, if any: it never lands.
    void cancel()
    {
        if (!task_)
            return;
        tasks_.cancel(*task_);
        task_.reset();
    }

private:
    template <typename Work>
    static boost::asio::awaitable<std::invoke_result_t<Work&>> compute(Work work)
    {
        co_return work();
    }

    // `self` is touched only when not cancelled: the owner cancels its tasks before the builder goes.
    template <typename Work, typename Land>
    static boost::asio::awaitable<void> offMain(PublicationBuilder* self, boost::asio::any_io_executor strand,
                                                Work work, Land land)
    {
        const auto& cancellation = co_await boost::asio::this_coro::cancellation_state;
        std::optional<std::invoke_result_t<Work&>> result;
        std::exception_ptr failure;
        try {
            result.emplace(co_await async::runOn(std::move(strand), compute(std::move(work))));
        } catch (...) {
            failure = std::current_exception();
        }
        if (async::isCancelled(cancellation)) {
            if (result)
                async::releaseInBackground(std::move(*result));
            co_return;
        }
        self->task_.reset();
        if (failure)
            std::rethrow_exception(failure);
        land(std::move(*result));
    }

    async::OwnedTasks& tasks_;
    MakeStrand makeStrand_;
    std::size_t backgroundRows_;
    std::optional<boost::asio::any_io_executor> strand_; // made on first use: most stores stay small
    std::optional<async::OwnedTasks::TaskId> task_;
};

} // namespace dorvane::watch
