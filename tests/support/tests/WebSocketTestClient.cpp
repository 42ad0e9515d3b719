/*
 * Drives one WebSocket connection over TLS to the local test server with blocking Boost.Beast
 * calls. `connect` has to come first, since the other operations use the stream it creates. A
 * refused upgrade is returned as data, whereas failures in TCP or TLS setup throw. Reading runs
 * until the peer closes or the connection fails, and only a proper close records a code.
 */
#include "tests/support/tests/WebSocketTestClient.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <sys/socket.h>
#include <sys/time.h>

namespace kubetest::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

// Keeps the Boost types out of the header. `ws` is declared after `context` and `tls` so that it
// is destroyed before them, and `server` is a reference, so the server must outlive the client.
struct WebSocketTestClient::State {
    const TestApiServer& server;
    std::string token;
    asio::io_context context;
    asio::ssl::context tls{asio::ssl::context::tls_client};
    // Empty until `connect`; connecting again replaces the stream with a fresh one, as a closed
    // one cannot be reused.
    std::optional<websocket::stream<asio::ssl::stream<asio::ip::tcp::socket>>> ws;
    State(const TestApiServer& s, std::string t) : server(s), token(std::move(t)) {}
};

WebSocketTestClient::WebSocketTestClient(const TestApiServer& server, std::string token)
    : state_(std::make_unique<State>(server, token.empty() ? server.credentials().token : std::move(token))) {
    // The server's certificate is signed by its own test CA, so verification fails unless that CA
    // is added here.
    state_->tls.add_certificate_authority(asio::buffer(server.credentials().caPem));
    state_->tls.set_verify_mode(asio::ssl::verify_peer);
}

// Defined here because `unique_ptr` needs the complete `State` to delete it.
WebSocketTestClient::~WebSocketTestClient() = default;

WebSocketTestClient::Upgrade WebSocketTestClient::connect(const std::string& target, const std::vector<std::string>& protocols) {
    auto& ws = state_->ws.emplace(state_->context, state_->tls);
    auto& socket = beast::get_lowest_layer(ws);
    socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), state_->server.port()));
    // Generous, so that a server that never answers fails the test rather than hanging it.
    timeval timeout{30, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // TLS does not allow an IP address as the server name, so a host name is sent.
    SSL_set_tlsext_host_name(ws.next_layer().native_handle(), "localhost");
    ws.next_layer().handshake(asio::ssl::stream_base::client);
    std::string offer;
    for (const auto& p : protocols) offer += (offer.empty() ? "" : ", ") + p;
    std::string token = state_->token;
    // Runs while the handshake builds its request. An empty offer leaves the header out instead of
    // sending it blank; {"a", "b"} is sent as "a, b".
    ws.set_option(websocket::stream_base::decorator([offer, token](websocket::request_type& request) {
        request.set(http::field::authorization, "Bearer " + token);
        if (!offer.empty()) request.set(http::field::sec_websocket_protocol, offer);
    }));
    ws.binary(true);
    websocket::response_type response;
    boost::system::error_code ec;
    // The `ec` overload keeps a declined upgrade from throwing, so its status and body can still
    // be copied out.
    ws.handshake(response, "127.0.0.1:" + std::to_string(state_->server.port()), target, ec);
    Upgrade out;
    out.status = static_cast<int>(response.result_int());
    out.body = response.body();
    out.upgraded = !ec;
    if (auto found = response.find(http::field::sec_websocket_protocol); found != response.end())
        out.subprotocol = std::string(found->value());
    return out;
}

// `send(0, "ls")` writes the three bytes 00 6c 73; empty data still sends the channel byte.
void WebSocketTestClient::send(unsigned char channel, std::string_view data) {
    std::string message(1, static_cast<char>(channel));
    message.append(data);
    sendBytes(std::move(message));
}

// Adds no channel byte, so a test can send any message, even an empty one. Throws if the write
// fails.
void WebSocketTestClient::sendBytes(std::string bytes) { state_->ws->write(asio::buffer(bytes)); }

std::optional<std::string> WebSocketTestClient::read() {
    beast::flat_buffer buffer;
    boost::system::error_code ec;
    state_->ws->read(buffer, ec);
    if (ec) {
        if (ec == websocket::error::closed) closeCode_ = state_->ws->reason().code;
        return std::nullopt;
    }
    return beast::buffers_to_string(buffer.data());
}

std::map<int, std::string> WebSocketTestClient::readAll() {
    std::map<int, std::string> out;
    // Messages "\x01ab" and "\x01c" give {1: "abc"}. Empty messages have no channel and are
    // skipped, and the unsigned cast keeps channels from 128 up from becoming negative keys.
    while (auto message = read())
        if (!message->empty()) out[static_cast<unsigned char>((*message)[0])] += message->substr(1);
    return out;
}

void WebSocketTestClient::close() {
    // Errors are dropped, so closing a connection the server has already ended does not throw.
    boost::system::error_code ec;
    state_->ws->close(websocket::close_code::normal, ec);
}

}  // namespace kubetest::testing
