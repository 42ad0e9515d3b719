// The exec and port-forward WebSockets against a hostile server over TLS. Each input is one
// connection: an in-process TLS server (Asio's own ssl::stream) accepts the upgrade, then sends the
// input's bytes as WebSocket frames, cut into TLS records of the input's chosen size (one byte each
// at the smallest), and ends with a TLS close or an abrupt close of the socket. The client reads it
// through KubeWebSocket, ExecSession (v5 or v4) or the raw channel and the port forward's channel
// decoder. Whatever the bytes, the client must end its read without a memory error or a hang.
//
// Input: byte 0 picks the client (bits 0-1), the server's ending (bit 2), whether the client writes
// while it reads (bit 3) and whether the rest is raw bytes or frames built from descriptors (bit 4);
// byte 1 is the record size (0 for one byte). A descriptor is a header byte (FIN, RSV, opcode as
// sent), a byte of mask flag and length code (126: two bytes follow, 127: eight), then the payload,
// cut short where the input ends: a close in mid-frame.
#include "Dorvane/streaming/ExecSession.h"
#include "Dorvane/streaming/KubeWebSocket.h"
#include "Dorvane/streaming/PortForwardChannels.h"
#include "tests/Dorvane/client/ClientTestSupport.h"
#include "tests/support/CertificateAuthority.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/detail/hybi13.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using namespace dorvane::streaming;

enum class Client { webSocket, execV5, execV4, portForward };

struct Script {
    Client client = Client::webSocket;
    bool tlsClose = false;
    bool clientWrites = false;
    std::size_t recordBytes = 1;
    std::string wire; // the WebSocket bytes after the upgrade
};

std::string framesFrom(const std::uint8_t* data, std::size_t size)
{
    std::string wire;
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::uint8_t header = data[at++];
        const std::uint8_t lengthByte = data[at++];
        wire.push_back(static_cast<char>(header));
        std::uint64_t length = lengthByte & 0x7f;
        std::string extended;
        if (length == 126 || length == 127) {
            const std::size_t bytes = length == 126 ? 2 : 8;
            length = 0;
            for (std::size_t i = 0; i < bytes && at < size; ++i) {
                extended.push_back(static_cast<char>(data[at]));
                length = (length << 8) | data[at++];
            }
        }
        wire.push_back(static_cast<char>(lengthByte));
        wire += extended;
        if (lengthByte & 0x80) // a masked frame from a server, which the client must refuse
            for (int i = 0; i < 4 && at < size; ++i)
                wire.push_back(static_cast<char>(data[at++]));
        const std::size_t payload = static_cast<std::size_t>(std::min<std::uint64_t>(length, size - at));
        wire.append(reinterpret_cast<const char*>(data + at), payload);
        at += payload;
    }
    return wire;
}

Script scriptFrom(const std::uint8_t* data, std::size_t size)
{
    Script script;
    if (size < 2)
        return script;
    script.client = static_cast<Client>(data[0] & 3);
    script.tlsClose = data[0] & 4;
    script.clientWrites = data[0] & 8;
    script.recordBytes = data[1] == 0 ? 1 : data[1];
    if (data[0] & 16)
        script.wire = framesFrom(data + 2, size - 2);
    else
        script.wire.assign(reinterpret_cast<const char*>(data + 2), size - 2);
    return script;
}

// One TLS server on its own thread for the whole run; each connection plays the current script.
class HostileServer {
public:
    HostileServer() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0})
    {
        const auto serving = authority_.issueServer({"localhost"}, {"127.0.0.1"});
        context_.use_certificate_chain(asio::buffer(serving.certPem));
        context_.use_private_key(asio::buffer(serving.keyPem), asio::ssl::context::pem);
        thread_ = std::thread([this] {
            auto guard = asio::make_work_guard(io_);
            io_.run();
        });
    }

    ~HostileServer()
    {
        io_.stop();
        thread_.join();
    }

    dorvane::kube::ClientConfiguration config() const
    {
        dorvane::kube::ClientConfiguration config;
        config.server = "https://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
        config.certificateAuthorityPem = authority_.certPem();
        return config;
    }

    // Serves the next connection with `script`; the future is ready once the server has closed it.
    std::future<void> serveNext(Script script)
    {
        auto done = std::make_shared<std::promise<void>>();
        auto future = done->get_future();
        asio::co_spawn(io_, serve(std::move(script)), [done](std::exception_ptr) { done->set_value(); });
        return future;
    }

private:
    using Stream = asio::ssl::stream<tcp::socket>;

    asio::awaitable<void> serve(Script script)
    {
        // Shared with the reader of what the client sends, which may outlive this coroutine's turn.
        auto stream = std::make_shared<Stream>(co_await acceptor_.async_accept(asio::use_awaitable), context_);
        stream->next_layer().set_option(tcp::no_delay(true));
        auto [handshakeError] = co_await stream->async_handshake(asio::ssl::stream_base::server,
                                                                 asio::as_tuple(asio::use_awaitable));
        if (handshakeError)
            co_return;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        auto [readError, ignored] = co_await http::async_read(*stream, buffer, request, asio::as_tuple(asio::use_awaitable));
        if (readError)
            co_return;
        http::response<http::empty_body> answer{http::status::switching_protocols, 11};
        answer.set(http::field::upgrade, "websocket");
        answer.set(http::field::connection, "upgrade");
        std::string key(request[http::field::sec_websocket_key]);
        beast::websocket::detail::sec_ws_accept_type acceptKey;
        beast::websocket::detail::make_sec_ws_accept(acceptKey, key);
        answer.set(http::field::sec_websocket_accept, std::string(acceptKey.data(), acceptKey.size()));
        const char* protocol = script.client == Client::execV4 ? ExecSession::v4Protocol : ExecSession::v5Protocol;
        if (script.client == Client::execV5 || script.client == Client::execV4)
            answer.set(http::field::sec_websocket_protocol, protocol);
        co_await http::async_write(*stream, answer, asio::as_tuple(asio::use_awaitable));

        // What the client sends (pongs, its close, its messages) is read and dropped meanwhile.
        asio::co_spawn(io_, discard(stream), asio::detached);
        for (std::size_t at = 0; at < script.wire.size(); at += script.recordBytes) {
            const auto piece = std::string_view(script.wire).substr(at, script.recordBytes);
            auto [writeError, written] = co_await asio::async_write(*stream, asio::buffer(piece.data(), piece.size()),
                                                                    asio::as_tuple(asio::use_awaitable));
            if (writeError)
                break;
        }
        if (script.tlsClose) {
            // The close notification goes out at once; the answer is not waited for, as a server that
            // ends the connection does not wait.
            asio::steady_timer bound(io_, std::chrono::milliseconds(200));
            bound.async_wait([stream](boost::system::error_code error) {
                if (!error)
                    stream->next_layer().cancel();
            });
            co_await stream->async_shutdown(asio::as_tuple(asio::use_awaitable));
            bound.cancel();
        }
        boost::system::error_code ignoredClose;
        stream->next_layer().close(ignoredClose);
    }

    static asio::awaitable<void> discard(std::shared_ptr<Stream> stream)
    {
        char sink[4096];
        for (;;) {
            auto [error, read] = co_await stream->async_read_some(asio::buffer(sink), asio::as_tuple(asio::use_awaitable));
            if (error)
                co_return;
        }
    }

    kubetest::CertificateAuthority authority_{"websocket-fuzz-ca"};
    asio::ssl::context context_{asio::ssl::context::tls_server};
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
};

asio::awaitable<int> readWebSocket(std::shared_ptr<KubeWebSocket> socket, bool writes)
{
    int payloads = 0;
    if (writes)
        socket->send("client bytes");
    while (auto payload = co_await socket->inbound()->next()) {
        ++payloads;
        socket->recycle(std::move(*payload));
        if (writes && payloads == 1)
            socket->finishOutbound();
    }
    co_return payloads;
}

asio::awaitable<int> readExec(std::shared_ptr<ExecSession> session, bool writes)
{
    int events = 0;
    if (writes) {
        session->write("ls\n");
        session->resize(80, 24);
    }
    while (auto event = co_await session->events()->next()) {
        ++events;
        if (writes && events == 1)
            session->close();
    }
    co_return events;
}

asio::awaitable<int> readPortForward(std::shared_ptr<WebSocketChannel> channel, bool writes)
{
    PortForwardChannels channels(8080);
    int payloads = 0;
    if (writes)
        co_await channel->write(std::string("\0request", 8));
    for (;;) {
        auto message = co_await channel->read();
        if (!message)
            break;
        ++payloads;
        try {
            (void)channels.receive(message->payload);
        } catch (const std::length_error&) {
            break;
        }
    }
    (void)channels.errorText();
    co_await channel->close();
    co_return payloads;
}

asio::awaitable<int> play(const dorvane::kube::ClientConfiguration& config, const Script& script)
{
    auto raw = co_await KubeWebSocket::connect(config, "/api/v1/namespaces/ns/pods/p/exec", {{"command", "sh"}},
                                               {ExecSession::v5Protocol, ExecSession::v4Protocol},
                                               std::chrono::seconds(20));
    switch (script.client) {
    case Client::webSocket:
        co_return co_await readWebSocket(std::make_shared<KubeWebSocket>(std::move(raw)), script.clientWrites);
    case Client::execV5:
    case Client::execV4:
        co_return co_await readExec(std::make_shared<ExecSession>(std::make_shared<KubeWebSocket>(std::move(raw))),
                                    script.clientWrites);
    case Client::portForward:
        co_return co_await readPortForward(raw.channel, script.clientWrites);
    }
    co_return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static HostileServer server;
    static const auto config = server.config();
    auto script = scriptFrom(data, size);
    auto served = server.serveNext(script);
    try {
        (void)clienttest::run(play(config, script));
    } catch (const std::exception&) {
        // A refused frame, a cut connection: the failures the client is meant to report.
    }
    served.wait();
    return 0;
}
