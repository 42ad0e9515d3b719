// A plain-TCP WebSocket server on 127.0.0.1 for the tests of the WebSocket connection: each accepted
// connection has its upgrade request recorded and is then served by the test's own script, on the
// server's own thread. The connection closes when the script ends.
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace streamingtest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

class LocalWebSocketServer {
public:
    using Socket = websocket::stream<beast::tcp_stream>;
    using Request = http::request<http::string_body>;
    // Serves one connection whose request has been read; it accepts the upgrade itself (or not).
    using Script = std::function<asio::awaitable<void>(Socket& socket, const Request& request)>;

    // A script that notes what it observes on the server running it.
    using NotingScript = std::function<asio::awaitable<void>(LocalWebSocketServer& server, Socket& socket,
                                                             const Request& request)>;

    explicit LocalWebSocketServer(Script script)
        : script_(std::move(script)), acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0})
    {
        port_ = acceptor_.local_endpoint().port();
        asio::co_spawn(io_, acceptLoop(), asio::detached);
        thread_ = std::thread([this] { io_.run(); });
    }
    explicit LocalWebSocketServer(NotingScript script)
        : LocalWebSocketServer(Script([this, script = std::move(script)](Socket& socket, const Request& request) {
              return script(*this, socket, request);
          }))
    {
    }

    ~LocalWebSocketServer()
    {
        io_.stop();
        thread_.join();
    }

    std::uint16_t port() const { return port_; }
    std::string url(const std::string& suffix = "") const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + suffix;
    }

    std::vector<Request> requests() const
    {
        std::scoped_lock lock(mutex_);
        return requests_;
    }

    // Lets the test see what a script observed: scripts call note(), tests wait for a count.
    void note(std::string text)
    {
        {
            std::scoped_lock lock(mutex_);
            notes_.push_back(std::move(text));
        }
        changed_.notify_all();
    }
    std::vector<std::string> waitForNotes(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return notes_.size() >= count; });
        return notes_;
    }

    // Accepts the upgrade choosing `subprotocol` ("" for none).
    static asio::awaitable<void> accept(Socket& socket, const Request& request, std::string subprotocol = "")
    {
        socket.set_option(websocket::stream_base::decorator([subprotocol](websocket::response_type& response) {
            if (!subprotocol.empty())
                response.set(http::field::sec_websocket_protocol, subprotocol);
        }));
        socket.read_message_max(64 * 1024 * 1024);
        co_await socket.async_accept(request, asio::use_awaitable);
    }

private:
    asio::awaitable<void> acceptLoop()
    {
        for (;;) {
            auto tcp = co_await acceptor_.async_accept(asio::use_awaitable);
            asio::co_spawn(io_, serve(std::make_shared<Socket>(std::move(tcp))), asio::detached);
        }
    }

    asio::awaitable<void> serve(std::shared_ptr<Socket> socket)
    {
        try {
            beast::flat_buffer buffer;
            Request request;
            co_await http::async_read(socket->next_layer(), buffer, request, asio::use_awaitable);
            {
                std::scoped_lock lock(mutex_);
                requests_.push_back(request);
            }
            co_await script_(*socket, request);
        } catch (const std::exception&) {
        }
    }

    Script script_;
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Request> requests_;
    std::vector<std::string> notes_;
};

} // namespace streamingtest
