// The server side of one channel-multiplexed WebSocket (exec, port-forward): binary messages whose
// first byte is the channel, one writer draining a queue so that any code may send at any time.
#pragma once

#include "tests/support/subresources/UpgradeSession.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kubetest {

struct ApiRequest;

// The channel protocol that exec and port-forward both speak at version 4.
inline const std::string v4ChannelProtocol = "v4.channel.k8s.io";

class ChannelSocket {
public:
    // Whether the request asks for a WebSocket upgrade.
    static bool requested(const ApiRequest& request);

    explicit ChannelSocket(UpgradeSession::Stream& stream);

    // Answers the upgrade choosing `subprotocol` ("" chooses none); false when the handshake failed.
    boost::asio::awaitable<bool> accept(const ApiRequest& request, const std::string& subprotocol);
    // Queues one binary message: `channel`, then `data`.
    void send(unsigned char channel, std::string_view data);
    // Queues `message`, whose first byte is its channel, without copying it. Once written, its
    // storage goes to the release hook when one is set.
    void send(std::string message);
    void onWritten(std::function<void(std::string)> release) { release_ = std::move(release); }
    // After the queued messages, closes with 1000 (normal closure).
    void finish();
    // Called by the writer whenever less than `drainedBytes` is queued, to queue more.
    void onDrained(std::function<void()> refill) { refill_ = std::move(refill); }
    // Asks the writer to call the refill soon.
    void refill() { wake(); }
    static constexpr std::size_t drainedBytes = 1024 * 1024;
    // Waits while `drainedBytes` or more is queued (not once the socket has ended): a sender that
    // awaits it before each send keeps the queue bounded.
    boost::asio::awaitable<void> room();
    // The next message from the client, valid until the next receive; none once the client closed or
    // the connection failed.
    boost::asio::awaitable<std::optional<std::string_view>> receive();
    // Writes the queue until finished, closed or failed; runs beside the reads.
    boost::asio::awaitable<void> writeLoop();

    // The subprotocols a request offers, in its order.
    static std::vector<std::string> offered(const ApiRequest& request);

private:
    void wake();

    boost::beast::websocket::stream<UpgradeSession::Stream&> ws_;
    boost::asio::steady_timer signal_;
    boost::asio::steady_timer room_; // never expires: cancelled when there is room
    boost::beast::flat_buffer received_;
    std::deque<std::string> outbox_;
    std::size_t queuedBytes_ = 0;
    std::function<void()> refill_;
    std::function<void(std::string)> release_;
    // Written messages kept for the next sends: a stream of large messages then allocates nothing.
    std::vector<std::string> spare_;
    bool finishing_ = false;
    bool ended_ = false;
};

}  // namespace kubetest
