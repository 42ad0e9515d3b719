// A hand-over queue between one producer and one consumer, possibly on different threads, bounded
// by the bytes it holds: `put` waits while the queue holds `bound` bytes or more (then takes the
// element whatever its size), so a producer that reads a socket stops reading until the consumer
// catches up. Each side awaits on a serial executor of its own (a strand, the main executor): a
// wake-up is posted there and must not overtake the wait it ends.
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

namespace dorvane::streaming {

template <typename T>
class ByteBoundedQueue : public std::enable_shared_from_this<ByteBoundedQueue<T>> {
public:
    using SizeOf = std::function<std::size_t(const T&)>;

    static std::shared_ptr<ByteBoundedQueue> create(std::size_t bound, SizeOf sizeOf)
    {
        return std::shared_ptr<ByteBoundedQueue>(new ByteBoundedQueue(bound, std::move(sizeOf)));
    }

    std::size_t bound() const { return bound_; }

    // Producer: enqueues `element` once fewer than `bound` bytes wait. False, the element dropped,
    // when the queue was finished or the consumer has gone. Cancellation of the wait throws.
    boost::asio::awaitable<bool> put(T element)
    {
        auto self = this->shared_from_this();
        for (;;) {
            auto timer = std::make_shared<Waiter>(co_await boost::asio::this_coro::executor, Waiter::time_point::max());
            const Unregister unregister{*this, producer_, timer};
            {
                std::unique_lock lock(mutex_);
                if (abandoned_ || finished_)
                    co_return false;
                if (bytes_ < bound_) {
                    bytes_ += sizeOf_(element);
                    items_.push_back(std::move(element));
                    auto waiter = std::exchange(consumer_, {});
                    lock.unlock();
                    wake(std::move(waiter));
                    co_return true;
                }
                producer_ = Wakeup{timer, timer->get_executor()};
            }
            co_await timer->async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
            const auto state = co_await boost::asio::this_coro::cancellation_state;
            if (state.cancelled() != boost::asio::cancellation_type::none)
                throw boost::system::system_error(boost::asio::error::operation_aborted);
        }
    }

    // Producer: enqueues at once whatever the queue holds (for a last element that must not wait).
    // False, the element dropped, when the queue was finished or the consumer has gone.
    bool putNow(T element)
    {
        std::unique_lock lock(mutex_);
        if (abandoned_ || finished_)
            return false;
        bytes_ += sizeOf_(element);
        items_.push_back(std::move(element));
        auto waiter = std::exchange(consumer_, {});
        lock.unlock();
        wake(std::move(waiter));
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
        auto consumer = std::exchange(consumer_, {});
        auto producer = std::exchange(producer_, {});
        lock.unlock();
        wake(std::move(consumer));
        wake(std::move(producer));
    }

    // Consumer: the next element; none after a normal end; the failure after a failed end. A cancelled
    // consumer abandons the queue and gets operation_aborted.
    boost::asio::awaitable<std::optional<T>> next()
    {
        auto self = this->shared_from_this();
        for (;;) {
            auto timer = std::make_shared<Waiter>(co_await boost::asio::this_coro::executor, Waiter::time_point::max());
            const Unregister unregister{*this, consumer_, timer};
            {
                std::unique_lock lock(mutex_);
                if (abandoned_)
                    throw boost::system::system_error(boost::asio::error::operation_aborted);
                if (!items_.empty()) {
                    T element = std::move(items_.front());
                    items_.pop_front();
                    bytes_ -= sizeOf_(element);
                    auto waiter = std::exchange(producer_, {});
                    lock.unlock();
                    wake(std::move(waiter));
                    co_return std::optional<T>(std::move(element));
                }
                if (finished_) {
                    if (failure_)
                        std::rethrow_exception(failure_);
                    co_return std::nullopt;
                }
                consumer_ = Wakeup{timer, timer->get_executor()};
            }
            co_await timer->async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
            const auto state = co_await boost::asio::this_coro::cancellation_state;
            if (state.cancelled() != boost::asio::cancellation_type::none) {
                abandon();
                throw boost::system::system_error(boost::asio::error::operation_aborted);
            }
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
        bytes_ = 0;
        auto consumer = std::exchange(consumer_, {});
        auto producer = std::exchange(producer_, {});
        lock.unlock();
        wake(std::move(consumer));
        wake(std::move(producer));
    }

    std::size_t bufferedBytes() const
    {
        std::scoped_lock lock(mutex_);
        return bytes_;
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

    ByteBoundedQueue(std::size_t bound, SizeOf sizeOf) : bound_(bound), sizeOf_(std::move(sizeOf)) {}

    // Clears the slot at the end of one wait, however it ends: also when the waiter's loop is
    // destroyed while it waits, so that nobody posts a wake-up to a loop that may be gone.
    struct Unregister {
        ByteBoundedQueue& queue;
        Wakeup& slot;
        const std::shared_ptr<Waiter>& timer;
        ~Unregister()
        {
            std::scoped_lock lock(queue.mutex_);
            if (slot.timer.lock() == timer)
                slot = {};
        }
    };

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
    std::size_t bytes_ = 0;
    bool finished_ = false;
    bool abandoned_ = false;
    std::exception_ptr failure_;
    Wakeup consumer_;
    Wakeup producer_;
};

} // namespace dorvane::streaming
