#include "tests/support/spdy/UpgradedTransport.h"
#include "tests/support/async/NoThrow.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace kubetest::spdy {
namespace {

namespace asio = boost::asio;


}  // namespace

UpgradedTransport::UpgradedTransport(UpgradeSession::Stream& stream) : stream_(stream) {
    boost::system::error_code ignored;
    boost::beast::get_lowest_layer(stream_).socket().set_option(asio::ip::tcp::no_delay(true), ignored);
}

asio::awaitable<bool> UpgradedTransport::accept(const std::string& protocol) {
    std::string answer = "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nUpgrade: SPDY/3.1\r\n";
    if (!protocol.empty()) answer += "X-Stream-Protocol-Version: " + protocol + "\r\n";
    answer += "\r\n";
    co_return co_await send(answer);
}

asio::awaitable<std::optional<std::string_view>> UpgradedTransport::receive() {
    boost::system::error_code ec;
    std::size_t n = co_await stream_.async_read_some(asio::buffer(buffer_), noThrow(ec));
    if (ec) co_return std::nullopt;
    co_return std::string_view(buffer_.data(), n);
}

asio::awaitable<bool> UpgradedTransport::send(std::string_view bytes) {
    boost::system::error_code ec;
    co_await asio::async_write(stream_, asio::buffer(bytes.data(), bytes.size()), noThrow(ec));
    co_return !ec;
}

asio::awaitable<void> UpgradedTransport::finish() {
    boost::system::error_code ec;
    co_await stream_.async_shutdown(noThrow(ec));
}

}  // namespace kubetest::spdy
