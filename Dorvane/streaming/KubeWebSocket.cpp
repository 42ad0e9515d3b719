#include "Dorvane/streaming/KubeWebSocket.h"

#include "Platform/async/DetachedTask.h"
#include "Platform/async/RunToCompletion.h"
#include "Platform/async/Sleep.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <deque>
#include <mutex>
#include <utility>

namespace dorvane::streaming {

namespace asio = boost::asio;

// Frames waiting for the outbound pump, which alone waits on `signal` (on the channel's loop).
struct KubeWebSocket::Outbound {
    explicit Outbound(asio::any_io_executor loop) : loop(loop), signal(loop, asio::steady_timer::time_point::max()) {}

    asio::any_io_executor loop;
    asio::steady_timer signal;
    std::mutex mutex;
    std::deque<std::string> frames;
    bool finished = false; // by the owner
    bool ended = false;    // the I/O task is over
    bool waiting = false;  // the pump waits on `signal`: the next frame or the finish must wake it

    // Under `mutex`: one wake-up per wait, however many frames are queued meanwhile, so a burst of
    // sends costs the pump one hand-over rather than one per frame.
    bool takeWaiting() { return std::exchange(waiting, false); }

    void wake(std::shared_ptr<Outbound> self)
    {
        asio::post(loop, [self = std::move(self)] { self->signal.cancel(); });
    }
};

struct KubeWebSocket::IoTask {
    asio::any_io_executor loop;
    std::weak_ptr<WebSocketChannel> channel;
    std::shared_ptr<async::DetachedTask> task;
};

namespace {

using Outbound = KubeWebSocket::Outbound;

// How long a released connection may take to finish its closing handshake.
constexpr auto closeGrace = std::chrono::seconds(6);

// Writes queued frames in order until the owner finishes the queue or the task is cancelled, then
// sends the close frame with 1000 once.
asio::awaitable<void> outboundPump(std::shared_ptr<WebSocketChannel> channel, std::shared_ptr<Outbound> outbound)
{
    for (;;) {
        std::optional<std::string> frame;
        bool finished = false;
        {
            std::scoped_lock lock(outbound->mutex);
            if (!outbound->frames.empty()) {
                frame = std::move(outbound->frames.front());
                outbound->frames.pop_front();
            } else {
                finished = outbound->finished;
                outbound->waiting = !finished;
            }
        }
        if (frame) {
            co_await channel->write(*frame);
            continue;
        }
        if (finished)
            break;
        outbound->signal.expires_at(asio::steady_timer::time_point::max());
        co_await outbound->signal.async_wait(asio::as_tuple(asio::use_awaitable));
        if (async::isCancelled(co_await asio::this_coro::cancellation_state)) {
            // A cancelled coroutine can await nothing more: the close attempt goes on by itself.
            asio::co_spawn(channel->executor(), channel->close(KubeWebSocket::normalClosure),
                           [channel](std::exception_ptr) {});
            co_return;
        }
    }
    co_await channel->close(KubeWebSocket::normalClosure);
}

// Hands every text or binary payload on; waits while the consumer is behind. Each is read into
// storage the consumer handed back, when there is some.
asio::awaitable<void> inboundPump(std::shared_ptr<WebSocketChannel> channel,
                                  std::shared_ptr<KubeWebSocket::Inbound> inbound,
                                  std::shared_ptr<RecycledBuffers> buffers)
{
    while (auto message = co_await channel->read(buffers->take()))
        co_await inbound->put(std::move(message->payload)); // dropped once the consumer has gone
}

// Sends fail from here on, before the consumer can see the end.
void end(WebSocketChannel& channel, Outbound& outbound, KubeWebSocket::Inbound& inbound, std::exception_ptr failure)
{
    channel.abort();
    {
        std::scoped_lock lock(outbound.mutex);
        outbound.ended = true;
        outbound.frames.clear();
    }
    inbound.finish(std::move(failure));
}

asio::awaitable<void> ioBody(std::shared_ptr<WebSocketChannel> channel, std::shared_ptr<Outbound> outbound,
                             std::shared_ptr<KubeWebSocket::Inbound> inbound, std::shared_ptr<RecycledBuffers> buffers)
{
    auto loop = channel->executor();
    auto [order, outboundError, inboundError] =
        co_await asio::experimental::make_parallel_group(
            asio::co_spawn(loop, outboundPump(channel, outbound), asio::deferred),
            asio::co_spawn(loop, inboundPump(channel, inbound, std::move(buffers)), asio::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    // The first pump to end decides; the other was cancelled, so its error means nothing.
    std::exception_ptr failure = order[0] == 0 ? outboundError : inboundError;
    if (failure && async::isCancelled(co_await asio::this_coro::cancellation_state))
        failure = nullptr;
    end(*channel, *outbound, *inbound, failure);
}

asio::awaitable<void> ioTask(std::shared_ptr<WebSocketChannel> channel, std::shared_ptr<Outbound> outbound,
                             std::shared_ptr<KubeWebSocket::Inbound> inbound, std::shared_ptr<RecycledBuffers> buffers)
{
    try {
        co_await ioBody(channel, outbound, inbound, std::move(buffers));
    } catch (...) {
        // Only a cancellation of the task itself gets here.
        end(*channel, *outbound, *inbound, nullptr);
    }
}

} // namespace

KubeWebSocket::KubeWebSocket(RawConnection connection)
    : negotiatedSubprotocol_(std::move(connection.negotiatedSubprotocol)),
      inbound_(Inbound::create(inboundBufferBytes, [](const std::string& payload) { return payload.size(); })),
      buffers_(std::make_shared<RecycledBuffers>()),
      outbound_(std::make_shared<Outbound>(connection.channel->executor())),
      ioTask_(std::make_shared<IoTask>())
{
    ioTask_->loop = connection.channel->executor();
    ioTask_->channel = connection.channel;
    ioTask_->task =
        async::DetachedTask::spawn(ioTask_->loop, ioTask(std::move(connection.channel), outbound_, inbound_, buffers_),
                                   "websocket io");
}

asio::any_io_executor KubeWebSocket::executor() const { return ioTask_->loop; }

namespace {

// Cancelling a Beast read fails the stream, so the close frame could not go out any more: the
// closing handshake gets its time first, and only a connection still open afterwards is cut.
asio::awaitable<void> cancelAfterClose(std::weak_ptr<WebSocketChannel> channel,
                                       std::shared_ptr<async::DetachedTask> task)
{
    co_await async::sleepFor(closeGrace);
    task->cancel();
    if (auto open = channel.lock())
        open->abort();
}

} // namespace

KubeWebSocket::~KubeWebSocket()
{
    finishOutbound();
    async::runToCompletion(ioTask_->loop, cancelAfterClose(ioTask_->channel, ioTask_->task), "websocket close");
}

void KubeWebSocket::send(std::string payload)
{
    bool wake = false;
    {
        std::scoped_lock lock(outbound_->mutex);
        if (outbound_->finished || outbound_->ended)
            throw WebSocketError::connectionClosed();
        outbound_->frames.push_back(std::move(payload));
        wake = outbound_->takeWaiting();
    }
    if (wake)
        outbound_->wake(outbound_);
}

void KubeWebSocket::abort()
{
    if (auto channel = ioTask_->channel.lock())
        channel->abort();
}

void KubeWebSocket::finishOutbound()
{
    bool wake = false;
    {
        std::scoped_lock lock(outbound_->mutex);
        if (outbound_->finished)
            return;
        outbound_->finished = true;
        wake = outbound_->takeWaiting();
    }
    if (wake)
        outbound_->wake(outbound_);
}

} // namespace dorvane::streaming
