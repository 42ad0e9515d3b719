/*
 * Bridges a shell's event stream to a terminal's callbacks, with flow control in between. The
 * relay coroutine reads events on its own strand and calls the handlers; the owner calls in from
 * its side with input, sizes and the number of bytes it has consumed. Both sides meet in the
 * shared Relay state, where one mutex guards the byte count and another the handlers. When the
 * count reaches the window, the relay stops reading until outputConsumed() wakes it.
 */
#include "Dorvane/exec/ExecSorinexTransport.h"

#include "Dorvane/streaming/KubeWebSocketError.h"
#include "Platform/async/DetachedTask.h"
#include "Platform/async/EventLoopGroup.h"
#include "Platform/async/Sleep.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <limits>
#include <mutex>

namespace dorvane::exec {

namespace asio = boost::asio;

// What the relay shares with its owner: the output handed on and not yet consumed, and the
// terminal's events, which the owner detaches when it goes.
struct ExecSorinexTransport::Relay {
    Relay(asio::any_io_executor strand, std::size_t limit, sorinex::SorinexTransportEvents events)
        : strand(strand), signal(strand, asio::steady_timer::time_point::max()), limit(limit),
          events(std::move(events))
    {
    }

    bool full()
    {
        std::scoped_lock lock(mutex);
        // Checked before a chunk is sent, so the count can pass the limit by part of one chunk:
        // with a limit of 100 and 99 outstanding, a chunk of 50 still goes out and makes 149.
        return outstanding >= limit;
    }

    void emitOutput(std::string chunk)
    {
        {
            // Counted before the hook runs, since the hook may report the bytes as consumed at
            // once. The lock is released first because outputConsumed() takes the same
            // non-recursive mutex.
            std::scoped_lock lock(mutex);
            outstanding += chunk.size();
        }
        std::scoped_lock lock(eventsMutex);
        // A copy: the handler may release the transport, which detaches the handlers while this one runs.
        if (auto hook = events.onOutput)
            hook(std::move(chunk));
    }

    void emitExit(std::int32_t code)
    {
        std::scoped_lock lock(eventsMutex);
        if (auto hook = events.onExit)
            hook(code);
    }

    void detach()
    {
        std::scoped_lock lock(eventsMutex);
        events = {};
    }

    asio::any_io_executor strand;
    asio::steady_timer signal; // the relay alone waits on it, on `strand`
    const std::size_t limit;
    std::mutex mutex;
    std::size_t outstanding = 0;
    // Recursive: an event handler may release the transport itself.
    std::recursive_mutex eventsMutex;
    sorinex::SorinexTransportEvents events;
};

namespace {

asio::awaitable<void> relay(std::shared_ptr<streaming::ExecEventStream> stream,
                            std::shared_ptr<ExecSorinexTransport::Relay> state)
{
    // Stays -1 if the stream ends without an exit event.
    std::int32_t code = -1;
    try {
        while (auto event = co_await stream->next()) {
            if (event->kind == streaming::ExecEvent::Kind::exit) {
                code = ExecSorinexTransport::exitCodeOf(event->status);
                // The exit is only remembered here and is emitted once the stream has ended, so
                // output that follows it still comes first.
                continue;
            }
            while (state->full()) {
                // The timer never expires by itself; the cancel() from outputConsumed() ends the
                // wait, and the loop then checks the count again.
                state->signal.expires_at(asio::steady_timer::time_point::max());
                co_await state->signal.async_wait(asio::as_tuple(asio::use_awaitable));
                if (async::isCancelled(co_await asio::this_coro::cancellation_state))
                    co_return;
            }
            state->emitOutput(std::move(event->bytes));
        }
    } catch (...) {
        code = -1;
    }
    // A cancelled relay reports no exit, because its owner is going away.
    if (async::isCancelled(co_await asio::this_coro::cancellation_state))
        co_return;
    state->emitExit(code);
}

} // namespace

ExecSorinexTransport::ExecSorinexTransport(std::shared_ptr<streaming::ExecTerminalTransport> shell,
                                           sorinex::SorinexTransportEvents events, std::size_t outputWindow)
    : shell_(std::move(shell))
{
    auto strand = asio::make_strand(async::EventLoopGroup::shared().context());
    // A window of 0 becomes 1: with a limit of 0, full() would hold even with nothing outstanding
    // and no output would ever pass.
    relay_ = std::make_shared<Relay>(strand, std::max<std::size_t>(outputWindow, 1), std::move(events));
    // The coroutine owns the stream and the relay state but not this object, so it may finish
    // winding down after the destructor has returned.
    relayTask_ = async::DetachedTask::spawn(strand, relay(shell_->events(), relay_), "exec terminal relay");
}

ExecSorinexTransport::~ExecSorinexTransport()
{
    // Waits for an event being delivered on the relay's thread; later ones find no handler.
    relay_->detach();
    relayTask_->cancel();
    shell_->close();
}

void ExecSorinexTransport::write(std::string bytes)
{
    try {
        shell_->write(std::move(bytes));
    } catch (const streaming::WebSocketError&) {
    }
}

void ExecSorinexTransport::resize(sorinex::SorinexTransportSize size)
{
    auto clamp = [](long value) { return int(std::clamp<long>(value, 1, std::numeric_limits<std::uint16_t>::max())); };
    try {
        shell_->resize(clamp(size.columns), clamp(size.rows));
    } catch (const streaming::WebSocketError&) {
    }
}

// The handlers stay attached, unlike in the destructor, so the relay can still report the exit.
void ExecSorinexTransport::terminate() { shell_->close(); }

void ExecSorinexTransport::outputConsumed(std::size_t bytes)
{
    {
        std::scoped_lock lock(relay_->mutex);
        // Capped so that the unsigned count cannot wrap: 150 consumed with 100 outstanding leaves
        // 0.
        relay_->outstanding -= std::min(bytes, relay_->outstanding);
    }
    // The timer is touched on the strand only. Posting also prevents a lost wake-up: if the relay
    // has just found the window full, this runs after its wait has begun.
    asio::post(relay_->strand, [state = relay_] { state->signal.cancel(); });
}

std::int32_t ExecSorinexTransport::exitCodeOf(const streaming::ExecExitStatus& status)
{
    if (status.success)
        return 0;
    // A code of 3000000000 becomes 2147483647 instead of wrapping to a negative number.
    if (status.code)
        return std::int32_t(std::clamp<std::int64_t>(*status.code, std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
    return -1;
}

} // namespace dorvane::exec
