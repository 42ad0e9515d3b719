#include "Dorvane/logs/BoundedLogMailbox.h"

#include "Platform/async/Sleep.h"

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace dorvane::logs {

namespace asio = boost::asio;

std::shared_ptr<BoundedLogMailbox> BoundedLogMailbox::create(std::set<std::string> containers,
                                                             asio::any_io_executor consumer)
{
    return std::shared_ptr<BoundedLogMailbox>(new BoundedLogMailbox(std::move(containers), std::move(consumer)));
}

BoundedLogMailbox::BoundedLogMailbox(std::set<std::string> containers, asio::any_io_executor consumer)
    : containers_(std::move(containers)), consumer_(std::move(consumer))
{
}

void BoundedLogMailbox::push(std::vector<LogRecord> records)
{
    if (records.empty())
        return;
    std::lock_guard lock(mutex_);
    if (closed_)
        return;
    for (auto& record : records)
        buffer_.append(std::move(record));
    raise();
}

void BoundedLogMailbox::setState(LogConnectionState state, const std::string& container)
{
    std::lock_guard lock(mutex_);
    if (closed_ || !containers_.contains(container))
        return;
    states_[container] = std::move(state);
    raise();
}

BoundedLogMailbox::Taken BoundedLogMailbox::take()
{
    Taken taken;
    // The full ring is swapped for the spare one under the lock and emptied after it, so that a
    // producer never waits while a large batch is moved; both keep their storage.
    {
        std::lock_guard lock(mutex_);
        std::swap(spare_, buffer_);
        taken.states = std::move(states_);
        states_.clear();
    }
    auto drained = spare_.drain();
    taken.records = std::move(drained.records);
    taken.dropped = drained.dropped;
    taken.losses = std::move(drained.losses);
    return taken;
}

void BoundedLogMailbox::close()
{
    std::lock_guard lock(mutex_);
    closed_ = true;
    buffer_.drain();
    states_.clear();
    endSignals();
}

void BoundedLogMailbox::closeInput()
{
    std::lock_guard lock(mutex_);
    closed_ = true;
    endSignals();
}

bool BoundedLogMailbox::isClosed() const
{
    std::lock_guard lock(mutex_);
    return closed_;
}

// Called under the lock, as every wake-up is: once the consumer has closed the mailbox, no reader
// posts to its executor again, which may go right after.
void BoundedLogMailbox::raise()
{
    // Only the first signal after a delivery posts a wake-up; later ones fold into it.
    if (!pending_.exchange(true))
        wakeConsumer();
}

void BoundedLogMailbox::endSignals()
{
    if (!ended_.exchange(true))
        wakeConsumer();
}

void BoundedLogMailbox::wakeConsumer()
{
    asio::post(consumer_, [weak = weak_from_this()] {
        if (auto self = weak.lock(); self && self->waiting_)
            self->waiting_->cancel();
    });
}

asio::awaitable<bool> BoundedLogMailbox::nextSignal()
{
    // The timer is the consumer's own: a reader that lets go of the mailbox last, on its thread,
    // must not destroy an object of the consumer's executor.
    asio::steady_timer wake(consumer_);
    struct Waiting {
        BoundedLogMailbox& mailbox;
        ~Waiting() { mailbox.waiting_ = nullptr; }
    } waiting{*this};
    waiting_ = &wake;
    for (;;) {
        if (pending_.exchange(false))
            co_return true;
        if (ended_.load())
            co_return false;
        wake.expires_at(asio::steady_timer::time_point::max());
        boost::system::error_code ignored;
        // A wake-up cancels the wait; a cancellation of the consumer itself ends it too.
        co_await wake.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        if (async::isCancelled(co_await asio::this_coro::cancellation_state))
            throw boost::system::system_error(asio::error::operation_aborted);
    }
}

} // namespace dorvane::logs
