#include "Dorvane/streaming/PortForwardEventStream.h"

#include "Platform/async/Sleep.h"

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <memory>

namespace dorvane::streaming {

namespace asio = boost::asio;

void PortForwardEventStream::push(PortForwardEvent event)
{
    std::unique_lock lock(mutex_);
    if (finished_)
        return;
    queue_.push_back(std::move(event));
    wakeConsumer(lock);
}

void PortForwardEventStream::finish()
{
    std::unique_lock lock(mutex_);
    finished_ = true;
    wakeConsumer(lock);
}

void PortForwardEventStream::wakeConsumer(std::unique_lock<std::mutex>& lock)
{
    auto wake = std::move(wake_);
    wake_ = nullptr;
    lock.unlock();
    if (wake)
        wake();
}

std::optional<PortForwardEvent> PortForwardEventStream::take(std::function<void()> wakeIfEmpty, bool& finished)
{
    std::lock_guard lock(mutex_);
    if (!queue_.empty()) {
        auto event = std::move(queue_.front());
        queue_.pop_front();
        return event;
    }
    finished = finished_;
    if (!finished)
        wake_ = std::move(wakeIfEmpty);
    return std::nullopt;
}

asio::awaitable<std::optional<PortForwardEvent>> PortForwardEventStream::next()
{
    // However this call ends, also by its loop being destroyed while it waits, it leaves no wake-up
    // behind for a producer to post to a loop that may be gone.
    struct Unregister {
        PortForwardEventStream& stream;
        ~Unregister()
        {
            std::lock_guard lock(stream.mutex_);
            stream.wake_ = nullptr;
        }
    } unregister{*this};
    auto executor = co_await asio::this_coro::executor;
    for (;;) {
        // The producers wake the consumer by cancelling its timer, on the consumer's own executor.
        // Only this frame owns the timer: a producer's thread must never be the one to destroy it,
        // which it would be after the consumer's loop has gone (and the timer's service with it).
        auto timer = std::make_shared<asio::steady_timer>(executor, asio::steady_timer::time_point::max());
        std::weak_ptr<asio::steady_timer> weak = timer;
        bool finished = false;
        auto event = take(
            [weak, executor] {
                asio::post(executor, [weak] {
                    if (auto alive = weak.lock())
                        alive->cancel();
                });
            },
            finished);
        if (event)
            co_return event;
        if (finished)
            co_return std::nullopt;
        boost::system::error_code ignored;
        co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        if (async::isCancelled(co_await asio::this_coro::cancellation_state))
            throw boost::system::system_error(asio::error::operation_aborted);
    }
}

} // namespace dorvane::streaming
