// The server side of one SPDY/3.1 session. The client opens every stream: each gets its SYN_REPLY at
// once, and a handler hears of the stream, its bytes and its end. PINGs are answered; a broken frame
// ends the session with GOAWAY. All of it runs on the connection's strand.
#pragma once

#include "tests/support/spdy/Framer.h"
#include "tests/support/spdy/Transport.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

namespace kubetest::spdy {

class Session {
public:
    class Handler {
    public:
        virtual ~Handler() = default;
        // A stream the client opened.
        virtual void opened(std::uint32_t streamId, const Headers& headers) = 0;
        // Bytes the client sent on a stream; the session reads nothing more until they are taken.
        virtual boost::asio::awaitable<void> received(std::uint32_t streamId, std::string_view bytes) = 0;
        // The client finished its side of the stream, or reset the stream.
        virtual void ended(std::uint32_t streamId, bool reset) = 0;
    };

    Session(Transport& transport, Handler& handler, const boost::asio::any_io_executor& executor);

    // Serves until the client goes away, the connection fails or the client breaks the protocol.
    boost::asio::awaitable<void> run();
    // Queues bytes on a stream the client opened and has not reset; waits while more than 1 MiB is queued.
    boost::asio::awaitable<void> send(std::uint32_t streamId, std::string_view bytes);
    // Ends the server's side of the stream (an empty data frame with FIN).
    void finish(std::uint32_t streamId);
    void reset(std::uint32_t streamId, StreamStatus status);
    bool isOpen(std::uint32_t streamId) const;

private:
    struct StreamState {
        bool localClosed = false;
        bool remoteClosed = false;
    };

    boost::asio::awaitable<void> readLoop();
    boost::asio::awaitable<void> writeLoop();
    boost::asio::awaitable<void> handle(Frame frame);
    void queue(std::string frame);
    void forgetIfClosed(std::uint32_t streamId);
    // GOAWAY PROTOCOL_ERROR, then the session ends once the queue is written.
    void fail();

    Transport& transport_;
    Handler& handler_;
    Framer framer_;
    std::map<std::uint32_t, StreamState> streams_;
    std::uint32_t lastStreamId_ = 0;
    bool goingAway_ = false;
    std::deque<std::string> outbox_;
    std::size_t queuedBytes_ = 0;
    bool ending_ = false;     // after GOAWAY: write what is queued, then stop
    bool ended_ = false;
    // Both wait with no deadline and wake by cancel(): the writer for more to send, senders for room.
    boost::asio::steady_timer moreToSend_;
    boost::asio::steady_timer room_;
};

}  // namespace kubetest::spdy
