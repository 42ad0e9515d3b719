// .../pods/{name}/portforward over WebSocket (v4.channel.k8s.io or no subprotocol): for the i-th port,
// data on channel 2i and error text on 2i+1, each opened with the port as two little-endian bytes,
// relayed to the in-process backend of that pod port.
#pragma once

#include "tests/support/ApiExchange.h"
#include "tests/support/ResourceTarget.h"
#include "tests/support/subresources/SubresourceState.h"
#include "tests/support/subresources/UpgradeSession.h"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kubetest {

struct ServerState;

class PortForwardSession : public UpgradeSession,
                           public KillableSession,
                           public std::enable_shared_from_this<PortForwardSession> {
public:
    // The upgrade to serve (a SpdyPortForwardSession for a request that asks for SPDY), or an ApiError
    // (400, 403, 404) for a request the server declines.
    static ApiResponse open(ServerState& state, const ResourceTarget& target, const ApiRequest& request);

    PortForwardSession(ServerState& state, std::string subprotocol, std::string ns, std::string pod, std::string uid,
                       std::vector<std::uint16_t> ports);
    boost::asio::awaitable<void> serve(Stream& stream, const ApiRequest& request) override;
    void kill(ConnectionDrop how) override;

private:
    ServerState& state_;
    std::string subprotocol_;
    std::string namespace_;
    std::string pod_;
    std::string uid_;
    std::vector<std::uint16_t> ports_;
    Stream* stream_ = nullptr;
    std::optional<boost::asio::any_io_executor> executor_;
};

}  // namespace kubetest
