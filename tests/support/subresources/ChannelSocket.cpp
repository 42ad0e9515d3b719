#include "tests/support/subresources/ChannelSocket.h"
#include "tests/support/async/NoThrow.h"

#include "tests/support/ApiExchange.h"

#include <algorithm>
#include <cctype>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http.hpp>

namespace kubetest {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;


constexpr std::size_t keptChannelSpares = 4;

}  // namespace

bool ChannelSocket::requested(const ApiRequest& request) {
    std::string upgrade = request.header("upgrade");
    std::transform(upgrade.begin(), upgrade.end(), upgrade.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return upgrade.find("websocket") != std::string::npos;
}

ChannelSocket::ChannelSocket(UpgradeSession::Stream& stream)
    : ws_(stream), signal_(stream.get_executor()), room_(stream.get_executor(), asio::steady_timer::time_point::max()) {
    // As an API server does: a small message (a port prefix, a status) goes out at once, not after
    // the client's acknowledgement of the last one.
    boost::system::error_code ignored;
    beast::get_lowest_layer(stream).socket().set_option(asio::ip::tcp::no_delay(true), ignored);
}

std::vector<std::string> ChannelSocket::offered(const ApiRequest& request) {
    std::vector<std::string> out;
    std::string header = request.header("sec-websocket-protocol");
    std::size_t start = 0;
    while (start <= header.size()) {
        auto comma = header.find(',', start);
        std::string item = header.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        auto first = item.find_first_not_of(" \t");
        auto last = item.find_last_not_of(" \t");
        if (first != std::string::npos) out.push_back(item.substr(first, last - first + 1));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

asio::awaitable<bool> ChannelSocket::accept(const ApiRequest& request, const std::string& subprotocol) {
    http::request<http::empty_body> upgrade;
    upgrade.method(http::verb::get);
    upgrade.target(request.path);
    upgrade.version(11);
    for (const auto& [name, value] : request.headers) upgrade.set(name, value);
    // The closing handshake keeps its limit; an open stream has none, as an API server's has none,
    // and Beast would re-arm an idle timer at every read and write.
    auto timeout = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeout.idle_timeout = websocket::stream_base::none();
    ws_.set_option(timeout);
    ws_.set_option(websocket::stream_base::decorator([subprotocol](websocket::response_type& response) {
        if (!subprotocol.empty()) response.set(http::field::sec_websocket_protocol, subprotocol);
    }));
    ws_.binary(true);
    // One frame a message, as an API server sends them, rather than Beast's 4 KiB fragments.
    ws_.auto_fragment(false);
    ws_.read_message_max(16 * 1024 * 1024);
    boost::system::error_code ec;
    co_await ws_.async_accept(upgrade, noThrow(ec));
    if (ec) ended_ = true;
    co_return !ec;
}

void ChannelSocket::wake() { signal_.cancel(); }

void ChannelSocket::send(unsigned char channel, std::string_view data) {
    if (ended_ || finishing_) return;
    std::string message;
    if (!spare_.empty()) {
        message = std::move(spare_.back());
        spare_.pop_back();
    }
    message.assign(1, static_cast<char>(channel));
    message.append(data);
    send(std::move(message));
}

void ChannelSocket::send(std::string message) {
    if (ended_ || finishing_) return;
    queuedBytes_ += message.size();
    outbox_.push_back(std::move(message));
    wake();
}

void ChannelSocket::finish() {
    finishing_ = true;
    wake();
}

asio::awaitable<std::optional<std::string_view>> ChannelSocket::receive() {
    if (ended_) co_return std::nullopt;
    received_.clear();
    boost::system::error_code ec;
    co_await ws_.async_read(received_, noThrow(ec));
    if (ec) {
        ended_ = true;
        wake();
        co_return std::nullopt;
    }
    co_return std::string_view(static_cast<const char*>(received_.data().data()), received_.size());
}

asio::awaitable<void> ChannelSocket::room() {
    while (!ended_ && queuedBytes_ >= drainedBytes) {
        boost::system::error_code ec;
        co_await room_.async_wait(noThrow(ec));
    }
}

asio::awaitable<void> ChannelSocket::writeLoop() {
    // However the writer ends, nobody waits for room any longer.
    struct ReleaseSenders {
        asio::steady_timer& room;
        ~ReleaseSenders() { room.cancel(); }
    } release{room_};
    while (!ended_) {
        if (refill_ && !finishing_ && queuedBytes_ < drainedBytes) refill_();
        if (!outbox_.empty()) {
            std::string message = std::move(outbox_.front());
            outbox_.pop_front();
            queuedBytes_ -= message.size();
            boost::system::error_code ec;
            co_await ws_.async_write(asio::buffer(message), noThrow(ec));
            if (ec) ended_ = true;
            if (release_) release_(std::move(message));
            else if (spare_.size() < keptChannelSpares) spare_.push_back(std::move(message));
            if (queuedBytes_ < drainedBytes) room_.cancel();
            continue;
        }
        if (finishing_) {
            boost::system::error_code ec;
            co_await ws_.async_close(websocket::close_code::normal, noThrow(ec));
            co_return;
        }
        signal_.expires_at(asio::steady_timer::time_point::max());
        boost::system::error_code ec;
        co_await signal_.async_wait(noThrow(ec));
    }
}

}  // namespace kubetest
