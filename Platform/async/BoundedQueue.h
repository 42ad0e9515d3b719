// A bounded hand-over queue between one producer and one consumer, possibly on different threads.
//
// The bound counts elements, or bytes when the queue is made with a size function. The queue is full
// while it holds `bound` or more; a producer either waits for room (`put`: a reader of a socket then
// stops reading, so TCP holds the sender back), is refused at once (`tryPut`), or adds regardless
// (`putNow`, for a last element that must not wait). A waiting put is woken once the queue holds
// half its bound or less, and then takes the element whatever its size. Each side awaits on a
// serial executor of its own (a strand, the main executor): a wake-up is posted there and must not
// overtake the wait it ends. The termination action runs once, when the producer finishes the
// queue or the consumer abandons it.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace dorvane::async {

template <typename T>
class BoundedQueue : public std::enable_shared_from_this<BoundedQueue<T>> {
public:
    using SizeOf = std::function<std::size_t(const T&)>;
    enum class PutOutcome { enqueued, refused, terminated };
    struct PutResult {
        PutOutcome outcome;
        std::size_t held = 0; // after the put, when enqueued
    };

    // Bounded by the number of elements held.
    static std::shared_ptr<BoundedQueue> create(std::size_t bound)
    {
        return create(bound, [](const T&) { return std::size_t(1); });
    }
    // Bounded by the sum of `sizeOf` over the elements held (their bytes, say).
    static std::shared_ptr<BoundedQueue> create(std::size_t bound, SizeOf sizeOf)
    {
        return std::shared_ptr<BoundedQueue>(new BoundedQueue(bound, std::move(sizeOf)));
    }

    std::size_t bound() const { return bound_; }

    // Attached before the queue is handed out; runs at most once, outside the lock (at once when the
    // queue has already ended).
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

    // Producer: enqueues `element` once the queue is not full. False, the element dropped, when the
    // queue was finished or the consumer has gone. Cancellation of the wait throws operation_aborted.
    // `heldAfter`, when given, receives what the queue held right after the element went in.
    boost::asio::awaitable<bool> put(T element, std::size_t* heldAfter = nullptr)
    {
        auto self = this->shared_from_this();
        const auto executor = co_await boost::asio::this_coro::executor;
        for (;;) {
            std::shared_ptr<Waiter> timer;
            {
                std::unique_lock lock(mutex_);
                if (abandoned_ || finished_)
                    co_return false;
                if (held_ < bound_) {
                    const std::size_t held = enqueueAndWake(std::move(element), lock);
                    if (heldAfter)
                        *heldAfter = held;
                    co_return true;
                }
                timer = waitAs(producer_, executor);
            }
            const Unregister unregister{*this, producer_, timer};
            co_await timer->async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
            const auto state = co_await boost::asio::this_coro::cancellation_state;
            if (state.cancelled() != boost::asio::cancellation_type::none)
                throw boost::system::system_error(boost::asio::error::operation_aborted);
        }
    }

    // Producer: enqueues `element` unless the queue is full; never waits.
    PutResult tryPut(T element)
    {
        std::unique_lock lock(mutex_);
        if (abandoned_ || finished_)
            return {PutOutcome::terminated};
        if (held_ >= bound_)
            return {PutOutcome::refused};
        const std::size_t held = enqueueAndWake(std::move(element), lock);
        return {PutOutcome::enqueued, held};
    }

    // Producer: enqueues at once whatever the queue holds. False, the element dropped, when the queue
    // was finished or the consumer has gone.
    bool putNow(T element)
    {
        std::unique_lock lock(mutex_);
        if (abandoned_ || finished_)
            return false;
        enqueueAndWake(std::move(element), lock);
        return true;
    }

    // Producer: ends the queue, normally or with `failure`, after what it holds. Later calls do nothing.
    void finish(std::exception_ptr failure = nullptr)
    {
        std::unique_lock lock(mutex_);
        if (finished_)
            return;
        finished_ = true;
        failure_ = std::move(failure);
        endLocked(lock);
    }

    // Consumer: the next element; none after a normal end; the failure after a failed end. A cancelled
    // consumer abandons the queue and gets operation_aborted.
    boost::asio::awaitable<std::optional<T>> next()
    {
        auto self = this->shared_from_this();
        const auto executor = co_await boost::asio::this_coro::executor;
        for (;;) {
            std::shared_ptr<Waiter> timer;
            {
                std::unique_lock lock(mutex_);
                if (abandoned_)
                    throw boost::system::system_error(boost::asio::error::operation_aborted);
                if (!items_.empty()) {
                    T element = std::move(items_.front());
                    items_.pop_front();
                    held_ -= sizeOf_(element);
                    // A waiting producer is woken once half the bound is free, not at the first
                    // room: a stream that keeps the queue full then costs one wake-up per half
                    // bound instead of one per element.
                    auto waiter = held_ <= bound_ / 2 ? std::exchange(producer_, {}) : Wakeup{};
                    lock.unlock();
                    wake(std::move(waiter));
                    co_return std::optional<T>(std::move(element));
                }
                if (finished_) {
                    if (failure_)
                        std::rethrow_exception(failure_);
                    co_return std::nullopt;
                }
                timer = waitAs(consumer_, executor);
            }
            const Unregister unregister{*this, consumer_, timer};
            co_await timer->async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
            const auto state = co_await boost::asio::this_coro::cancellation_state;
            if (state.cancelled() != boost::asio::cancellation_type::none) {
                abandon();
                throw boost::system::system_error(boost::asio::error::operation_aborted);
            }
        }
    }

    // Consumer: returns once the queue has ended (finished or abandoned), taking nothing: what comes
    // meanwhile stays for `next`. A cancelled wait returns too and leaves the queue as it is.
    boost::asio::awaitable<void> ended()
    {
        auto self = this->shared_from_this();
        const auto executor = co_await boost::asio::this_coro::executor;
        for (;;) {
            std::shared_ptr<Waiter> timer;
            {
                std::unique_lock lock(mutex_);
                if (finished_ || abandoned_)
                    co_return;
                timer = waitAs(consumer_, executor);
            }
            const Unregister unregister{*this, consumer_, timer};
            co_await timer->async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
            const auto state = co_await boost::asio::this_coro::cancellation_state;
            if (state.cancelled() != boost::asio::cancellation_type::none)
                co_return;
        }
    }

    // Consumer: gone for good; what is held is dropped and later puts are refused at once.
    void abandon()
    {
        std::unique_lock lock(mutex_);
        if (abandoned_)
            return;
        abandoned_ = true;
        items_.clear();
        held_ = 0;
        endLocked(lock);
    }

    // What the queue holds, in the unit of its bound.
    std::size_t held() const
    {
        std::scoped_lock lock(mutex_);
        return held_;
    }

    std::size_t depth() const
    {
        std::scoped_lock lock(mutex_);
        return items_.size();
    }

    // An element, the end or the consumer's abandonment waits: `next` returns without waiting.
    bool ready() const
    {
        std::scoped_lock lock(mutex_);
        return !items_.empty() || finished_ || abandoned_;
    }

    bool abandoned() const
    {
        std::scoped_lock lock(mutex_);
        return abandoned_;
    }

private:
    using Waiter = boost::asio::steady_timer;

    // A waiting side's timer, owned by its frame alone: the other side's thread must never be the
    // one to destroy it, which it would be after the waiter's loop has gone (and the timer's
    // service with it).
    struct Wakeup {
        std::weak_ptr<Waiter> timer;
        boost::asio::any_io_executor executor;
    };

    BoundedQueue(std::size_t bound, SizeOf sizeOf) : bound_(bound), sizeOf_(std::move(sizeOf)) {}

    // Under the lock: a timer for one wait, registered in `slot`. Made only when a side must wait, so
    // a put or next that finds room or an element costs no timer.
    static std::shared_ptr<Waiter> waitAs(Wakeup& slot, const boost::asio::any_io_executor& executor)
    {
        auto timer = std::make_shared<Waiter>(executor, Waiter::time_point::max());
        slot = Wakeup{timer, executor};
        return timer;
    }

    // Clears the slot at the end of one wait, however it ends: also when the waiter's loop is
    // destroyed while it waits, so that nobody posts a wake-up to a loop that may be gone.
    struct Unregister {
        BoundedQueue& queue;
        Wakeup& slot;
        const std::shared_ptr<Waiter>& timer;
        ~Unregister()
        {
            std::scoped_lock lock(queue.mutex_);
            if (slot.timer.lock() == timer)
                slot = {};
        }
    };

    // Returns what the queue holds afterwards; unlocks.
    std::size_t enqueueAndWake(T element, std::unique_lock<std::mutex>& lock)
    {
        held_ += sizeOf_(element);
        items_.push_back(std::move(element));
        const std::size_t held = held_;
        auto waiter = std::exchange(consumer_, {});
        lock.unlock();
        wake(std::move(waiter));
        return held;
    }

    // Wakes both sides and runs the termination action once; unlocks.
    void endLocked(std::unique_lock<std::mutex>& lock)
    {
        auto consumer = std::exchange(consumer_, {});
        auto producer = std::exchange(producer_, {});
        std::function<void()> action;
        if (!terminated_) {
            terminated_ = true;
            action = std::exchange(terminationAction_, {});
        }
        lock.unlock();
        wake(std::move(consumer));
        wake(std::move(producer));
        if (action)
            action();
    }

    // Timers are not thread-safe: each wake-up runs on the waiter's own executor.
    static void wake(Wakeup waiter)
    {
        if (!waiter.executor)
            return;
        boost::asio::post(waiter.executor, [timer = std::move(waiter.timer)] {
            if (auto alive = timer.lock())
                alive->cancel();
        });
    }

    const std::size_t bound_;
    const SizeOf sizeOf_;
    mutable std::mutex mutex_;
    std::deque<T> items_;
    std::size_t held_ = 0;
    bool finished_ = false;
    bool abandoned_ = false;
    bool terminated_ = false;
    std::exception_ptr failure_;
    std::function<void()> terminationAction_;
    Wakeup consumer_;
    Wakeup producer_;
};

} // namespace dorvane::async
