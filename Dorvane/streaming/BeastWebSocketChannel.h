// A WebSocketChannel over Beast's WebSocket stream on a TCP stream (ws) or a TLS stream over one
// (wss). It also runs the steps of opening: TCP connect, TLS handshake and the HTTP upgrade.
// Everything but abort() runs on the channel's loop, a loop of one thread. Internal to the streaming
// folder.
#pragma once

#include "Dorvane/client/HttpClientError.h"
#include "Dorvane/streaming/GrowingStringBuffer.h"
#include "Dorvane/streaming/WebSocketChannelImpl.h"
#include "Platform/tls/TlsStream.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <type_traits>

namespace dorvane::streaming {

// The executor of one loop of the pinned loop group: serial, as it has one thread.
using WebSocketExecutor = boost::asio::io_context::executor_type;
using PlainWebSocketStream = boost::beast::tcp_stream;
using TLSWebSocketStream = tls::TlsStream<boost::beast::tcp_stream>;

template <typename Next>
class BeastWebSocketChannel final : public WebSocketChannel::Impl,
                                    public std::enable_shared_from_this<BeastWebSocketChannel<Next>> {
public:
    static constexpr bool tls = std::is_same_v<Next, TLSWebSocketStream>;
    // How long a closing handshake may wait for the server's reply.
    static constexpr std::chrono::seconds closeWait{5};
    // A client masks each payload into this buffer before writing it: one write for a whole
    // port-forward chunk and its channel byte instead of sixteen of Beast's 4 KiB default.
    static constexpr std::size_t writeBufferBytes = 128 * 1024;

    // `context` only for TLS.
    BeastWebSocketChannel(WebSocketExecutor executor, std::shared_ptr<boost::asio::ssl::context> context,
                          std::string endpoint)
        : BeastWebSocketChannel(executor, std::move(context), std::move(endpoint), std::bool_constant<tls>{})
    {
    }

    Next& next() { return ws_.next_layer(); }
    boost::beast::websocket::stream<Next>& stream() { return ws_; }

    boost::asio::awaitable<std::optional<WebSocketMessage>> read(std::string reuse) override
    {
        namespace websocket = boost::beast::websocket;
        // Straight into the storage handed in, which the payload then keeps: no copy afterwards.
        std::string payload = std::move(reuse);
        GrowingStringBuffer buffer(payload);
        auto [ec, size] = co_await ws_.async_read(buffer, boost::asio::as_tuple(boost::asio::use_awaitable));
        (void)size;
        if (ec == websocket::error::closed) {
            const auto& reason = ws_.reason();
            std::scoped_lock lock(mutex_);
            closeReceived_ = WebSocketCloseFrame{std::uint16_t(reason.code), std::string(reason.reason.data(), reason.reason.size())};
            co_return std::nullopt;
        }
        if (ec && closeSent_)
            co_return std::nullopt; // the end of a closing handshake this side began
        if (ec)
            throw failure("reading", ec);
        buffer.finish();
        co_return WebSocketMessage{ws_.got_binary(), std::move(payload)};
    }

    boost::asio::awaitable<void> write(std::string_view payload) override
    {
        auto [ec, size] =
            co_await ws_.async_write(boost::asio::buffer(payload), boost::asio::as_tuple(boost::asio::use_awaitable));
        (void)size;
        if (ec)
            throw failure("writing", ec);
    }

    boost::asio::awaitable<void> close(std::uint16_t code) override
    {
        auto self = this->shared_from_this();
        if (!closeSent_ && ws_.is_open()) {
            closeSent_ = true;
            auto [ec] = co_await ws_.async_close(boost::beast::websocket::close_reason(code),
                                                 boost::asio::as_tuple(boost::asio::use_awaitable));
            (void)ec; // a close that fails changes nothing: the connection goes either way
        }
        closeSocket();
    }

    void abort() override
    {
        boost::asio::dispatch(executor_, [self = this->shared_from_this()] { self->closeSocket(); });
    }

    std::optional<WebSocketCloseFrame> closeReceived() const override
    {
        std::scoped_lock lock(mutex_);
        return closeReceived_;
    }

    boost::asio::any_io_executor executor() const override { return executor_; }
    bool runningHere() const override { return executor_.running_in_this_thread(); }
    const std::string& endpoint() const override { return endpoint_; }

    // After the upgrade: the limits and the close time-out of an open connection.
    void configureOpen(std::size_t maximumMessageBytes)
    {
        namespace websocket = boost::beast::websocket;
        ws_.read_message_max(maximumMessageBytes);
        ws_.auto_fragment(false);
        ws_.binary(true);
        ws_.write_buffer_bytes(writeBufferBytes);
        websocket::stream_base::timeout timeout{closeWait, websocket::stream_base::none(), false};
        ws_.set_option(timeout);
    }

    void closeSocket()
    {
        boost::system::error_code ignored;
        auto& socket = boost::beast::get_lowest_layer(ws_).socket();
        socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }

    client::HttpClientError failure(const char* doing, const boost::system::error_code& code) const
    {
        return client::HttpClientError(client::HttpClientError::Kind::closed,
                                       "The WebSocket connection to " + endpoint_ + " failed while " + doing + ": " +
                                           code.message() + ".",
                                       code);
    }

private:
    BeastWebSocketChannel(WebSocketExecutor executor, std::shared_ptr<boost::asio::ssl::context> context,
                          std::string endpoint, std::true_type)
        : executor_(executor), context_(std::move(context)), ws_(executor, *context_), endpoint_(std::move(endpoint))
    {
    }
    BeastWebSocketChannel(WebSocketExecutor executor, std::shared_ptr<boost::asio::ssl::context>, std::string endpoint,
                          std::false_type)
        : executor_(executor), ws_(executor), endpoint_(std::move(endpoint))
    {
    }

    WebSocketExecutor executor_;
    std::shared_ptr<boost::asio::ssl::context> context_; // outlives the stream that uses it
    boost::beast::websocket::stream<Next> ws_;
    std::string endpoint_;
    bool closeSent_ = false;
    mutable std::mutex mutex_;
    std::optional<WebSocketCloseFrame> closeReceived_;
};

} // namespace dorvane::streaming
