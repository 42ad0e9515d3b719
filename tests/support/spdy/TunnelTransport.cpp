#include "tests/support/spdy/TunnelTransport.h"
#include "tests/support/async/NoThrow.h"

#include "tests/support/ApiExchange.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace kubetest::spdy {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;


}  // namespace

TunnelTransport::TunnelTransport(UpgradeSession::Stream& stream) : ws_(stream) {
    boost::system::error_code ignored;
    beast::get_lowest_layer(stream).socket().set_option(asio::ip::tcp::no_delay(true), ignored);
}

asio::awaitable<bool> TunnelTransport::accept(const ApiRequest& request, const std::string& subprotocol) {
    http::request<http::empty_body> upgrade;
    upgrade.method(http::verb::get);
    upgrade.target(request.path);
    upgrade.version(11);
    for (const auto& [name, value] : request.headers) upgrade.set(name, value);
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.set_option(websocket::stream_base::decorator([subprotocol](websocket::response_type& response) {
        response.set(http::field::sec_websocket_protocol, subprotocol);
    }));
    ws_.binary(true);
    ws_.auto_fragment(false);
    ws_.read_message_max(16 * 1024 * 1024);
    boost::system::error_code ec;
    co_await ws_.async_accept(upgrade, noThrow(ec));
    co_return !ec;
}

asio::awaitable<std::optional<std::string_view>> TunnelTransport::receive() {
    received_.clear();
    boost::system::error_code ec;
    co_await ws_.async_read(received_, noThrow(ec));
    if (ec) co_return std::nullopt;
    co_return std::string_view(static_cast<const char*>(received_.data().data()), received_.size());
}

asio::awaitable<bool> TunnelTransport::send(std::string_view bytes) {
    boost::system::error_code ec;
    co_await ws_.async_write(asio::buffer(bytes.data(), bytes.size()), noThrow(ec));
    co_return !ec;
}

asio::awaitable<void> TunnelTransport::finish() {
    boost::system::error_code ec;
    co_await ws_.async_close(websocket::close_code::normal, noThrow(ec));
}

}  // namespace kubetest::spdy
