// A WebSocket to a cluster's API server (exec, port forward). `connect` opens TCP, TLS for an https
// server URL (plain for http), sends the HTTP/1.1 upgrade for one API path below the server URL's
// own path prefix, and returns the upgraded connection. A KubeWebSocket built on it pumps both
// directions on one I/O task: payloads in, binary messages out, pings answered and the closing
// handshake done.
//
//   auto raw = co_await KubeWebSocket::connect(config, path, {{"command", "sh"}}, {"v5.channel.k8s.io"});
//   KubeWebSocket socket(std::move(raw));
//   socket.send(std::string("\0ls\n", 4));
//   while (auto payload = co_await socket.inbound()->next()) { ... }
//   socket.finishOutbound(); // closes with 1000
#pragma once

#include "Dorvane/client/TransportLimits.h"
#include "Platform/async/BoundedQueue.h"
#include "Dorvane/streaming/KubeWebSocketError.h"
#include "Dorvane/streaming/RecycledBuffers.h"
#include "Dorvane/streaming/WebSocketChannel.h"
#include "Platform/kube/ClientConfiguration.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dorvane::streaming {

class KubeWebSocket {
public:
    using WebSocketError = streaming::WebSocketError;
    // Query pairs in the order sent; names may repeat.
    using QueryItems = std::vector<std::pair<std::string, std::string>>;
    // Payloads received and not yet taken; `next` has one consumer.
    using Inbound = async::BoundedQueue<std::string>;

    // The upgraded connection: what the port forward drives itself and what a KubeWebSocket wraps.
    struct RawConnection {
        std::shared_ptr<WebSocketChannel> channel;
        // The server's first "Sec-WebSocket-Protocol" answer, not checked against the offer here.
        std::optional<std::string> negotiatedSubprotocol;
    };

    static constexpr std::uint16_t defaultTLSPort = 443;
    static constexpr std::uint16_t defaultPlainPort = 80;
    static constexpr std::chrono::seconds connectTimeout{10};
    static constexpr std::size_t maximumMessageBytes = 16777216; // frames and joined messages alike
    static constexpr std::size_t declinedBodyBytes = 4096;       // text kept from a declined answer
    // Inbound payloads held for a slow consumer before the socket is no longer read.
    static constexpr std::size_t inboundBufferBytes = 4194304;
    static constexpr std::uint16_t normalClosure = 1000;

    // Opens the connection for `path` (absolute, below the server URL's prefix) with `query` and the
    // offered `subprotocols` (preference order; none sends no Sec-WebSocket-Protocol). Sends the
    // Authorization and impersonation headers of the configuration. The TLS handshake and the wait for
    // the upgrade answer are bounded by `answerDeadline` (the client's read deadline), the TCP connect
    // by 10 s; cancelling the caller ends the attempt at once, and nothing stays open after a failure.
    // Throws WebSocketError badURL or upgradeDeclined (status and the first 4096 bytes of the body),
    // client::HttpClientError for name lookup, connect, TLS, time-outs and a 101 answer that fails the
    // handshake checks, kube::ExecCredentialError when the credential plugin fails.
    static boost::asio::awaitable<RawConnection> connect(
        kube::ClientConfiguration config, std::string path, QueryItems query, std::vector<std::string> subprotocols,
        std::chrono::steady_clock::duration answerDeadline = client::TransportLimits::standard().readDeadline);

    // "" for no pairs, else "?" and name=value pairs joined by "&", in order; letters and digits of any
    // script and "-._~" stay as they are, every other byte is written %XX.
    static std::string encodeQuery(const QueryItems& query);
    // True for an IPv4 address or an IPv6 address in text form (without brackets).
    static bool isIPLiteral(std::string_view host);

    // Starts the I/O task on the connection's loop. Never fails.
    explicit KubeWebSocket(RawConnection connection);
    // Finishes the outbound side and cancels the I/O task.
    ~KubeWebSocket();
    KubeWebSocket(const KubeWebSocket&) = delete;
    KubeWebSocket& operator=(const KubeWebSocket&) = delete;

    const std::optional<std::string>& negotiatedSubprotocol() const { return negotiatedSubprotocol_; }
    // The connection's serial executor, where its pumps run: a consumer of `inbound` that runs here
    // takes each payload without a hand-over to another thread.
    boost::asio::any_io_executor executor() const;

    // One element per text or binary message, in arrival order. It ends when the I/O task ends:
    // normally after a close frame (either side's) or the end of the connection, with the error after
    // a read or write failure. While `inboundBufferBytes` wait here, the socket is not read; once the
    // consumer abandons it, later messages are read and dropped.
    const std::shared_ptr<Inbound>& inbound() const { return inbound_; }

    // Queues `payload` as one binary message and returns at once; any thread. Throws WebSocketError
    // connectionClosed once the outbound side is finished or the I/O task has ended.
    void send(std::string payload);
    // Closes: what was queued is written, then a close frame with status 1000; the server's reply is
    // not awaited. Idempotent; any thread.
    void finishOutbound();
    // Cuts the connection at once, without a closing handshake, for a server that must not be read
    // any further: `inbound` ends with the read error. Any thread.
    void abort();
    // Hands back the storage of a payload taken from `inbound`, for a later message to be read
    // into. Any thread.
    void recycle(std::string payload) { buffers_->giveBack(std::move(payload)); }

    struct Outbound;
    struct IoTask;

private:
    std::optional<std::string> negotiatedSubprotocol_;
    std::shared_ptr<Inbound> inbound_;
    std::shared_ptr<RecycledBuffers> buffers_;
    std::shared_ptr<Outbound> outbound_;
    std::shared_ptr<IoTask> ioTask_;
};

} // namespace dorvane::streaming
