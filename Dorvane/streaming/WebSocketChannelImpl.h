// The inside of a WebSocketChannel: the operations on its own loop, over plain TCP or TLS.
// Internal to the streaming folder.
#pragma once

#include "Dorvane/streaming/WebSocketChannel.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane::streaming {

class WebSocketChannel::Impl {
public:
    virtual ~Impl() = default;
    // These run on executor() only.
    virtual boost::asio::awaitable<std::optional<WebSocketMessage>> read(std::string reuse) = 0;
    virtual boost::asio::awaitable<void> write(std::string_view payload) = 0;
    virtual boost::asio::awaitable<void> close(std::uint16_t code) = 0;
    // Any thread.
    virtual void abort() = 0;
    virtual std::optional<WebSocketCloseFrame> closeReceived() const = 0;
    virtual boost::asio::any_io_executor executor() const = 0;
    virtual bool runningHere() const = 0;
    virtual const std::string& endpoint() const = 0;
};

} // namespace dorvane::streaming
