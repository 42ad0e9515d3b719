// .../pods/{name}/portforward over SPDY/3.1 (`portforward.k8s.io`), inside a WebSocket tunnel or after a
// plain `Upgrade: SPDY/3.1`. The client opens a pair of streams per forwarded connection, both with
// headers `port` and `requestID`: `streamType: error` (the server's failure text) and `streamType: data`
// (the bytes, relayed to the backend of that pod port).
#pragma once

#include "tests/support/ApiExchange.h"
#include "tests/support/spdy/Session.h"
#include "tests/support/subresources/PodPortDialer.h"
#include "tests/support/subresources/SubresourceState.h"
#include "tests/support/subresources/UpgradeSession.h"

#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kubetest {

struct ServerState;

class SpdyPortForwardSession : public UpgradeSession,
                               public KillableSession,
                               public spdy::Session::Handler,
                               public std::enable_shared_from_this<SpdyPortForwardSession> {
public:
    enum class Carrier { tunnel, upgrade };

    // The session for a request that asks for SPDY (the tunnel subprotocol, when the server accepts it, or
    // `Upgrade: SPDY/3.1`); none for any other request. Throws ApiError (403) when no offered stream
    // protocol is served.
    static std::optional<ApiResponse> open(ServerState& state, const ApiRequest& request, const std::string& ns,
                                           const std::string& pod, const std::string& uid);

    SpdyPortForwardSession(ServerState& state, Carrier carrier, std::string protocol, PodPortDialer dialer);
    boost::asio::awaitable<void> serve(Stream& stream, const ApiRequest& request) override;
    void kill(ConnectionDrop how) override;

    void opened(std::uint32_t streamId, const spdy::Headers& headers) override;
    boost::asio::awaitable<void> received(std::uint32_t streamId, std::string_view bytes) override;
    void ended(std::uint32_t streamId, bool reset) override;

private:
    // One forwarded connection: its two streams and the backend they reach.
    struct Pair {
        std::string port;
        std::optional<std::uint32_t> dataStream;
        std::optional<std::uint32_t> errorStream;
        std::shared_ptr<boost::asio::ip::tcp::socket> backend;
        std::string early;            // client bytes that came before the backend answered
        bool connecting = false;
        bool clientFinished = false;
        bool abandoned = false;       // the client reset a stream of the pair
    };

    boost::asio::awaitable<void> forward(std::string requestId);
    Pair* pairOf(std::uint32_t streamId);
    void closeBackends();

    ServerState& state_;
    Carrier carrier_;
    std::string protocol_;
    PodPortDialer dialer_;
    Stream* stream_ = nullptr;
    std::optional<boost::asio::any_io_executor> executor_;
    spdy::Session* session_ = nullptr;
    std::map<std::string, Pair> pairs_;
    std::map<std::uint32_t, std::string> requestOf_;
    std::size_t forwards_ = 0;
    bool closing_ = false;
    std::optional<boost::asio::steady_timer> forwardEnded_;
};

}  // namespace kubetest
