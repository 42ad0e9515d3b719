// One upgraded WebSocket connection to the API server, message by message: what the port forward
// drives directly and what KubeWebSocket pumps. Beast does the framing underneath: every message
// sent is one final, masked binary frame (fresh key each); pings are answered with their payload
// while a read is pending; a close frame from the server is echoed with its payload unchanged.
//
// The operations may be awaited from any executor: they run on the channel's own loop of the pinned
// loop group (one thread) and resume the caller on its executor. One read and one write (or close)
// may be pending at a time. Failures of the socket, TLS or framing throw client::HttpClientError
// (kind closed) carrying the error code, so callers can tell a reset (ECONNRESET, EPIPE,
// ECONNABORTED) from other failures.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane::streaming {

// A text or binary message from the server, its payload unmasked and otherwise as received.
struct WebSocketMessage {
    bool binary = true;
    std::string payload;

    bool operator==(const WebSocketMessage&) const = default;
};

// The status and reason of a close frame; code 0 for a close frame without payload.
struct WebSocketCloseFrame {
    std::uint16_t code = 0;
    std::string reason;

    bool operator==(const WebSocketCloseFrame&) const = default;
};

class WebSocketChannel {
public:
    class Impl;
    explicit WebSocketChannel(std::shared_ptr<Impl> impl);
    ~WebSocketChannel();
    WebSocketChannel(const WebSocketChannel&) = delete;
    WebSocketChannel& operator=(const WebSocketChannel&) = delete;

    // The next text or binary message; none once the server's close frame has arrived (and has been
    // echoed) or after the channel was closed from this side. Pongs never show up here. A message
    // above 16 MiB fails the connection (Beast sends its close frame) and throws. The payload is built
    // in `reuse`, so a reader that hands back the last payload's storage reads without allocating.
    boost::asio::awaitable<std::optional<WebSocketMessage>> read(std::string reuse = {});
    // Sends `payload` as one binary message and waits until it is written; the bytes must stay put
    // until then.
    boost::asio::awaitable<void> write(std::string_view payload);
    // Sends a close frame with `code` (2 bytes, no reason) unless one was sent already, then closes the
    // connection, waiting a few seconds at most for the server's reply. Never throws but for
    // cancellation.
    boost::asio::awaitable<void> close(std::uint16_t code = 1000);
    // Closes the socket at once: pending operations end with an error. Any thread, any number of times.
    void abort();

    // The close frame the server sent, once it has arrived.
    std::optional<WebSocketCloseFrame> closeReceived() const;
    // The serial executor the operations run on: awaited from it, they hop nowhere.
    boost::asio::any_io_executor executor() const;
    // "host:port" of the server, for messages.
    const std::string& endpoint() const;

private:
    std::shared_ptr<Impl> impl_;
};

} // namespace dorvane::streaming
