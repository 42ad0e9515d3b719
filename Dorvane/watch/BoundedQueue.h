// A bounded hand-over queue between one producer and one consumer on different threads.
//
// A put never waits: it is enqueued, refused (the queue is full and keeps its oldest elements) or
// told that the consumer has gone. The consumer awaits `next` on its own serial executor (the main
// executor, or a strand). The termination action runs once, when the producer finishes the queue
// or the consumer abandons it.
#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace dorvane::watch {

template <typename T>
class BoundedQueue : public std::enable_shared_from_this<BoundedQueue<T>> {
public:
    enum class PutOutcome { enqueued, refused, terminated };
    struct PutResult {
        PutOutcome outcome;
        std::int64_t freePlaces = 0; // after the put, when enqueued
    };

    static std::shared_ptr<BoundedQueue> create(std::int64_t capacity)
    {
        return std::shared_ptr<BoundedQueue>(new BoundedQueue(capacity));
    }

    std::int64_t capacity() const { return capacity_; }

    // Attached before the queue is handed out; runs at most once, outside the lock.
    void onTermination(std::function<void()> action)
    {
        std::unique_lock lock(mutex_);
        if (terminated_) {
            lock.unlock();
            action();
            return;
        }
        terminationAction_ = std::move(action);
    }

    PutResult put(T element)
    {
        std::unique_lock lock(mutex_);
        if (abandoned_ || finished_)
            return {PutOutcome::terminated};
        if (std::int64_t(items_.size()) >= capacity_)
            return {PutOutcome::refused};
        items_.push_back(std::move(element));
        const std::int64_t left = capacity_ - std::int64_t(items_.size());
        auto waiter = takeWaiterLocked();
        lock.unlock();
        wake(std::move(waiter));
        return {PutOutcome::enqueued, left};
    }

    // Ends the queue normally (no failure) or with `failure`; a second finish does nothing.
    void finish(std::exception_ptr failure = nullptr)
    {
        std::unique_lock lock(mutex_);
        if (finished_ || abandoned_)
            return;
        finished_ = true;
        failure_ = std::move(failure);
        auto waiter = takeWaiterLocked();
        auto action = terminateLocked();
        lock.unlock();
        wake(std::move(waiter));
        if (action)
            action();
    }

    // The consumer side has gone: later puts are told so.
    void abandon()
    {
        std::unique_lock lock(mutex_);
        if (abandoned_)
            return;
        abandoned_ = true;
        items_.clear();
        auto waiter = takeWaiterLocked();
        auto action = terminateLocked();
        lock.unlock();
        wake(std::move(waiter));
        if (action)
            action();
    }

    // The next element; none after a normal end; the failure after a failed end. A cancelled
    // consumer abandons the queue and gets operation_aborted.
    boost::asio::awaitable<std::optional<T>> next()
    {
        auto self = this->shared_from_this();
        for (;;) {
            auto timer = std::make_shared<Waiter>(co_await boost::asio::this_coro::executor,
                                                  Waiter::time_point::max());
            {
                std::unique_lock lock(mutex_);
                if (!items_.empty()) {
                    T element = std::move(items_.front());
                    items_.pop_front();
                    co_return std::optional<T>(std::move(element));
                }
                if (abandoned_)
                    throw boost::system::system_error(boost::asio::error::operation_aborted);
                if (finished_) {
                    if (failure_)
                        std::rethrow_exception(failure_);
                    co_return std::nullopt;
                }
                waiter_ = timer;
            }
            co_await timer->async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
            {
                std::scoped_lock lock(mutex_);
                if (waiter_ == timer)
                    waiter_ = nullptr;
            }
            const auto& state = co_await boost::asio::this_coro::cancellation_state;
            if (state.cancelled() != boost::asio::cancellation_type::none) {
                abandon();
                throw boost::system::system_error(boost::asio::error::operation_aborted);
            }
        }
    }

    std::int64_t depth() const
    {
        std::scoped_lock lock(mutex_);
        return std::int64_t(items_.size());
    }

private:
    using Waiter = boost::asio::steady_timer;

    explicit BoundedQueue(std::int64_t capacity) : capacity_(capacity) {}

    std::shared_ptr<Waiter> takeWaiterLocked() { return std::exchange(waiter_, nullptr); }

    std::function<void()> terminateLocked()
    {
        if (terminated_)
            return {};
        terminated_ = true;
        return std::exchange(terminationAction_, {});
    }

    // Timers are not thread-safe: the wake-up runs on the consumer's own executor, which also
    // drops the last reference there (never here, where its context may already be gone).
    static void wake(std::shared_ptr<Waiter> waiter)
    {
        if (!waiter)
            return;
        auto executor = waiter->get_executor();
        boost::asio::post(executor, [waiter = std::move(waiter)] { waiter->cancel(); });
    }

    const std::int64_t capacity_;
    mutable std::mutex mutex_;
    std::deque<T> items_;
    bool finished_ = false;
    bool abandoned_ = false;
    bool terminated_ = false;
    std::exception_ptr failure_;
    std::function<void()> terminationAction_;
    std::shared_ptr<Waiter> waiter_;
};

// The consuming side handed to one reader: dropping it abandons the queue.
template <typename T>
class QueueReader {
public:
    QueueReader() = default;
    explicit QueueReader(std::shared_ptr<BoundedQueue<T>> queue) : queue_(std::move(queue)) {}
    QueueReader(QueueReader&&) noexcept = default;
    QueueReader& operator=(QueueReader&& other) noexcept
    {
        if (this != &other) {
            release();
            queue_ = std::move(other.queue_);
        }
        return *this;
    }
    ~QueueReader() { release(); }

    boost::asio::awaitable<std::optional<T>> next() { return queue_->next(); }
    void release()
    {
        if (auto queue = std::exchange(queue_, nullptr))
            queue->abandon();
    }
    explicit operator bool() const { return queue_ != nullptr; }

private:
    std::shared_ptr<BoundedQueue<T>> queue_;
};

} // namespace dorvane::watch
