// SPDY inside a WebSocket: the upgrade chooses `SPDY/3.1+portforward.k8s.io`, and the SPDY bytes travel
// as the payload of binary messages in both directions.
#pragma once

#include "tests/support/spdy/Transport.h"
#include "tests/support/subresources/UpgradeSession.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <string>

namespace kubetest {
struct ApiRequest;
}

namespace kubetest::spdy {

class TunnelTransport : public Transport {
public:
    explicit TunnelTransport(UpgradeSession::Stream& stream);

    // Completes the WebSocket handshake choosing `subprotocol`; false when it failed.
    boost::asio::awaitable<bool> accept(const ApiRequest& request, const std::string& subprotocol);
    boost::asio::awaitable<std::optional<std::string_view>> receive() override;
    boost::asio::awaitable<bool> send(std::string_view bytes) override;
    boost::asio::awaitable<void> finish() override;

private:
    boost::beast::websocket::stream<UpgradeSession::Stream&> ws_;
    boost::beast::flat_buffer received_;
};

}  // namespace kubetest::spdy
