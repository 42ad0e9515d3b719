// What takes a connection over after its request: an upgrade (WebSocket, SPDY) completes its handshake on
// the TLS stream and serves until the session ends, a proxy relays one answer; the connection closes afterwards.
#pragma once

#include "Platform/tls/TlsStream.h"

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>

namespace kubetest {

struct ApiRequest;

class UpgradeSession {
public:
    using Stream = dorvane::tls::TlsStream<boost::beast::tcp_stream>;
    virtual ~UpgradeSession() = default;
    virtual boost::asio::awaitable<void> serve(Stream& stream, const ApiRequest& request) = 0;
};

}  // namespace kubetest
