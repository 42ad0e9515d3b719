#include "tests/support/spdy/Session.h"

#include "tests/support/spdy/ProtocolError.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace kubetest::spdy {
namespace {

namespace asio = boost::asio;
using namespace boost::asio::experimental::awaitable_operators;

// Queued bytes past which a sender waits: a fast backend then runs at the client's pace, not into memory.
constexpr std::size_t maxQueuedBytes = 1024 * 1024;

asio::awaitable<bool> wait(asio::steady_timer& timer) {
    boost::system::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    auto state = co_await asio::this_coro::cancellation_state;
    co_return state.cancelled() == asio::cancellation_type::none;
}

}  // namespace

Session::Session(Transport& transport, Handler& handler, const asio::any_io_executor& executor)
    : transport_(transport), handler_(handler), moreToSend_(executor), room_(executor) {
    moreToSend_.expires_at(asio::steady_timer::time_point::max());
    room_.expires_at(asio::steady_timer::time_point::max());
}

asio::awaitable<void> Session::run() { co_await (readLoop() && writeLoop()); }

bool Session::isOpen(std::uint32_t streamId) const {
    auto found = streams_.find(streamId);
    return !ended_ && found != streams_.end() && !found->second.localClosed;
}

void Session::queue(std::string frame) {
    if (ended_ || ending_) return;
    queuedBytes_ += frame.size();
    outbox_.push_back(std::move(frame));
    moreToSend_.cancel();
}

asio::awaitable<void> Session::send(std::uint32_t streamId, std::string_view bytes) {
    // Each co_await stands alone in the loop body: g++ 12 miscompiles one inside a condition.
    for (;;) {
        if (queuedBytes_ <= maxQueuedBytes || ended_) break;
        bool woke = co_await wait(room_);
        if (!woke) co_return;
    }
    if (isOpen(streamId)) queue(framer_.data(streamId, bytes, false));
}

void Session::finish(std::uint32_t streamId) {
    if (!isOpen(streamId)) return;
    queue(framer_.data(streamId, {}, true));
    streams_[streamId].localClosed = true;
    forgetIfClosed(streamId);
}

void Session::reset(std::uint32_t streamId, StreamStatus status) {
    if (streams_.erase(streamId) == 0) return;
    queue(framer_.rstStream(streamId, status));
}

void Session::forgetIfClosed(std::uint32_t streamId) {
    auto found = streams_.find(streamId);
    if (found != streams_.end() && found->second.localClosed && found->second.remoteClosed) streams_.erase(found);
}

void Session::fail() {
    queue(framer_.goAway(lastStreamId_, SessionStatus::protocolError));
    ending_ = true;
    moreToSend_.cancel();
}

asio::awaitable<void> Session::readLoop() {
    try {
        for (;;) {
            auto bytes = co_await transport_.receive();
            if (!bytes) break;
            framer_.feed(*bytes);
            for (;;) {
                auto frame = framer_.next();
                if (!frame) break;
                co_await handle(std::move(*frame));
            }
        }
    } catch (const ProtocolError&) {
        fail();
        co_return;
    }
    ended_ = true;
    moreToSend_.cancel();
    room_.cancel();
}

asio::awaitable<void> Session::handle(Frame frame) {
    switch (frame.kind) {
    case FrameKind::synStream: {
        // Client streams are odd and ascending; anything else breaks the session.
        if (frame.streamId % 2 == 0 || frame.streamId <= lastStreamId_)
            throw ProtocolError("SYN_STREAM " + std::to_string(frame.streamId) + " out of order");
        lastStreamId_ = frame.streamId;
        if (goingAway_) {
            queue(framer_.rstStream(frame.streamId, StreamStatus::refusedStream));
            co_return;
        }
        StreamState state;
        state.remoteClosed = frame.fin();
        state.localClosed = (frame.flags & flagUnidirectional) != 0;
        streams_[frame.streamId] = state;
        queue(framer_.synReply(frame.streamId, {}, false));
        handler_.opened(frame.streamId, frame.headers);
        if (frame.fin()) handler_.ended(frame.streamId, false);
        co_return;
    }
    case FrameKind::data: {
        auto found = streams_.find(frame.streamId);
        if (found == streams_.end()) {
            queue(framer_.rstStream(frame.streamId, StreamStatus::invalidStream));
            co_return;
        }
        if (found->second.remoteClosed) {
            reset(frame.streamId, StreamStatus::streamAlreadyClosed);
            handler_.ended(frame.streamId, true);
            co_return;
        }
        if (!frame.data.empty()) co_await handler_.received(frame.streamId, frame.data);
        if (frame.fin()) {
            // The handler may have reset the stream while it took the bytes.
            found = streams_.find(frame.streamId);
            if (found == streams_.end()) co_return;
            found->second.remoteClosed = true;
            forgetIfClosed(frame.streamId);
            handler_.ended(frame.streamId, false);
        }
        co_return;
    }
    case FrameKind::rstStream:
        if (streams_.erase(frame.streamId) > 0) handler_.ended(frame.streamId, true);
        co_return;
    case FrameKind::ping:
        // Odd ids are the client's own pings, answered in kind; even ones would answer pings of ours.
        if (frame.value % 2 == 1) queue(framer_.ping(frame.value));
        co_return;
    case FrameKind::goAway: goingAway_ = true; co_return;
    case FrameKind::synReply:
    case FrameKind::settings:
    case FrameKind::headers:
    case FrameKind::windowUpdate: co_return;
    }
}

asio::awaitable<void> Session::writeLoop() {
    for (;;) {
        if (!outbox_.empty()) {
            std::string frame = std::move(outbox_.front());
            outbox_.pop_front();
            queuedBytes_ -= frame.size();
            bool sent = co_await transport_.send(frame);
            room_.cancel();
            if (!sent) break;
            continue;
        }
        if (ending_) {
            co_await transport_.finish();
            break;
        }
        if (ended_) break;
        bool more = co_await wait(moreToSend_);
        if (!more) break;
    }
    ended_ = true;
    room_.cancel();
}

}  // namespace kubetest::spdy
