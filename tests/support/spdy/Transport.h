// What a SPDY session runs over: the connection itself after an HTTP upgrade, or the binary messages of
// a WebSocket tunnel. Either way a byte stream: frames may span or share reads.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string_view>

namespace kubetest::spdy {

class Transport {
public:
    virtual ~Transport() = default;
    // The next bytes from the client, valid until the next call; none once it closed or the connection failed.
    virtual boost::asio::awaitable<std::optional<std::string_view>> receive() = 0;
    // False when the connection failed.
    virtual boost::asio::awaitable<bool> send(std::string_view bytes) = 0;
    // Ends the connection in order once everything is sent.
    virtual boost::asio::awaitable<void> finish() = 0;
};

}  // namespace kubetest::spdy
