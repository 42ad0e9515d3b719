// The batches of a watch for a consumer that takes them at its own pace (once per publication): the
// batches that come while it has not taken the last are joined into that one, off its thread, up to
// `lineBound` lines; past that, and with two batches waiting, the relay waits, and so does the
// watch's reader, as with any full queue.
#pragma once

#include "Dorvane/watch/WatchStream.h"
#include "Platform/async/BoundedQueue.h"
#include "Platform/async/DetachedTask.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>

#include <cstddef>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace dorvane::watch {

template <typename T>
class JoinedWatchBatches {
public:
    JoinedWatchBatches(WatchBatches<T> source, std::size_t lineBound,
                       const WatchStreamEnvironment& environment = WatchStreamEnvironment::standard())
        : queue_(Queue::create(2))
    {
        auto relay = async::DetachedTask::spawn(environment.makeStrand(), join(std::move(source), queue_, lineBound),
                                                "watch-join");
        queue_->onTermination([relay] { relay->cancel(); });
    }
    JoinedWatchBatches(const JoinedWatchBatches&) = delete;
    JoinedWatchBatches& operator=(const JoinedWatchBatches&) = delete;
    ~JoinedWatchBatches() { queue_->abandon(); }

    /// The lines that came since the last take, once there are any; none after the watch's end,
    /// its failure after a failed end.
    boost::asio::awaitable<std::optional<WatchBatch<T>>> next()
    {
        auto joined = co_await queue_->next();
        co_return joined ? std::optional<WatchBatch<T>>((*joined)->take()) : std::nullopt;
    }
    /// The lines waiting now, without waiting; none when no line waits.
    boost::asio::awaitable<std::optional<WatchBatch<T>>> waiting()
    {
        if (queue_->depth() == 0)
            co_return std::nullopt;
        co_return co_await next();
    }
    /// Returns once the watch has ended, taking nothing; cancelled, at once.
    boost::asio::awaitable<void> ended() { return queue_->ended(); }
    /// As `waiting`, and the watch's end once it has come: none then, its failure after a failed end.
    boost::asio::awaitable<std::optional<WatchBatch<T>>> available()
    {
        if (!queue_->ready())
            co_return std::nullopt;
        co_return co_await next();
    }

private:
    // One batch that grows until the consumer takes it.
    class Joined {
    public:
        explicit Joined(WatchBatch<T> lines) : lines_(std::move(lines)) {}
        // Adds `more` unless the batch was taken or holds `bound` lines already.
        bool add(WatchBatch<T>& more, std::size_t bound)
        {
            std::scoped_lock lock(mutex_);
            if (taken_ || lines_.size() >= bound)
                return false;
            lines_.insert(lines_.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
            return true;
        }
        WatchBatch<T> take()
        {
            std::scoped_lock lock(mutex_);
            taken_ = true;
            return std::move(lines_);
        }

    private:
        std::mutex mutex_;
        bool taken_ = false;
        WatchBatch<T> lines_;
    };
    using Queue = async::BoundedQueue<std::shared_ptr<Joined>>;

    static boost::asio::awaitable<void> join(WatchBatches<T> source, std::shared_ptr<Queue> queue,
                                             std::size_t lineBound)
    {
        const auto& cancellation = co_await boost::asio::this_coro::cancellation_state;
        std::shared_ptr<Joined> last;
        for (;;) {
            auto batch = co_await detail::nextOrFinish(source, *queue, cancellation);
            if (!batch)
                co_return;
            if (last && last->add(*batch, lineBound))
                continue;
            last = std::make_shared<Joined>(std::move(*batch));
            try {
                if (!co_await queue->put(last))
                    co_return; // the consumer has gone
            } catch (...) {
                co_return; // cancelled
            }
        }
    }

    std::shared_ptr<Queue> queue_;
};

} // namespace dorvane::watch
