/*
 * Runs small servers on loopback ports, all on one io_context driven by one background thread.
 * start() opens a port and launches an accept loop for it, and that loop starts a separate
 * coroutine for each connection according to the backend's kind. Plain HTTP and TLS backends share
 * the same answering code. Network errors end the connection or loop concerned, while an unusable
 * certificate or key is thrown to the caller of start().
 */
#include "tests/support/subresources/PortBackends.h"
#include "tests/support/async/NoThrow.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <openssl/ssl.h>

#include <map>
#include <memory>
#include <stdexcept>

namespace kubetest {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::awaitable;


// Sends back each piece as it was read, before reading the next. The client's end of stream
// arrives as an error and ends the loop too.
awaitable<void> echo(tcp::socket socket) {
    char data[64 * 1024];
    for (;;) {
        boost::system::error_code ec;
        std::size_t n = co_await socket.async_read_some(asio::buffer(data), noThrow(ec));
        if (ec) break;
        co_await asio::async_write(socket, asio::buffer(data, n), noThrow(ec));
        if (ec) break;
    }
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
}

// One request, one answer, then the connection closes.
template <typename Stream>
awaitable<void> answerHttp(Stream& stream, const PortBackend& backend) {
    const std::string& body = backend.body;
    // The cap is on the request's head: one with no blank line within 64 KiB makes the read fail,
    // and the connection ends without an answer.
    asio::streambuf request(64 * 1024);
    boost::system::error_code ec;
    co_await asio::async_read_until(stream, request, "\r\n\r\n", noThrow(ec));
    if (ec) co_return;
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: " + backend.contentType + "\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    co_await asio::async_write(stream, asio::buffer(answer), noThrow(ec));
}

// The backend is taken by value because this coroutine runs detached. answerHttp can then use a
// reference to it, as this frame waits for it to finish.
awaitable<void> serveHttp(tcp::socket socket, PortBackend backend) {
    co_await answerHttp(socket, backend);
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
}

// Reads whatever comes and never answers, until the client goes.
awaitable<void> serveSilently(tcp::socket socket) {
    char data[16 * 1024];
    for (;;) {
        boost::system::error_code ec;
        co_await socket.async_read_some(asio::buffer(data), noThrow(ec));
        if (ec) break;
    }
}

// The TLS set-up of a backend: its default context, which switches a handshake to the context of
// the server name the client sent, when it has one for that name.
struct TlsContexts {
    std::shared_ptr<asio::ssl::context> fallback;
    std::map<std::string, std::shared_ptr<asio::ssl::context>> byServerName;
};

std::shared_ptr<asio::ssl::context> serverContext(const std::string& chainPem, const std::string& keyPem) {
    auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
    try {
        context->use_certificate_chain(asio::buffer(chainPem));
        context->use_private_key(asio::buffer(keyPem), asio::ssl::context::pem);
    } catch (const boost::system::system_error& error) {
        // Replaces the bare OpenSSL error with one that says which input was at fault.
        throw std::runtime_error(std::string("kubetest: unusable TLS backend chain or key: ") + error.what());
    }
    return context;
}

int chooseByServerName(SSL* ssl, int*, void* argument) {
    const auto* contexts = static_cast<const TlsContexts*>(argument);
    if (const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name))
        if (auto found = contexts->byServerName.find(name); found != contexts->byServerName.end())
            SSL_set_SSL_CTX(ssl, found->second->native_handle());
    // Also returned when the client sent no name or an unknown one: the handshake then goes on
    // with the default context's certificate.
    return SSL_TLSEXT_ERR_OK;
}

// Holding `contexts` for the whole connection matters: the server name callback gets a raw pointer
// to it during the handshake.
awaitable<void> serveTls(tcp::socket socket, std::shared_ptr<TlsContexts> contexts, PortBackend backend) {
    auto tls = contexts->fallback;
    asio::ssl::stream<tcp::socket> stream(std::move(socket), *tls);
    boost::system::error_code ec;
    co_await stream.async_handshake(asio::ssl::stream_base::server, noThrow(ec));
    if (ec) co_return;
    co_await answerHttp(stream, backend);
    co_await stream.async_shutdown(noThrow(ec));
}

awaitable<void> acceptLoop(std::shared_ptr<tcp::acceptor> acceptor, PortBackend backend,
                           std::shared_ptr<TlsContexts> tls) {
    for (;;) {
        boost::system::error_code ec;
        tcp::socket socket = co_await acceptor->async_accept(noThrow(ec));
        if (ec) break;
        boost::system::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        auto executor = acceptor->get_executor();
        // Each connection runs detached, so a slow or silent client does not keep the loop from
        // accepting the next.
        switch (backend.kind) {
        case PortBackend::Kind::echo: asio::co_spawn(executor, echo(std::move(socket)), asio::detached); break;
        case PortBackend::Kind::http:
            asio::co_spawn(executor, serveHttp(std::move(socket), backend), asio::detached);
            break;
        case PortBackend::Kind::tls:
            asio::co_spawn(executor, serveTls(std::move(socket), tls, backend), asio::detached);
            break;
        case PortBackend::Kind::silent: asio::co_spawn(executor, serveSilently(std::move(socket)), asio::detached); break;
        }
    }
}

}  // namespace

PortBackends::PortBackends() {
    // Must come before the thread starts: without outstanding work run() would return at once, and
    // backends started later would never be served.
    work_.emplace(context_.get_executor());
    thread_ = std::thread([this] { context_.run(); });
}

PortBackends::~PortBackends() {
    work_.reset();
    // Connections may still be open, so the context is stopped rather than left to run dry. The
    // join then makes sure that no handler runs while the members are destroyed.
    context_.stop();
    if (thread_.joinable()) thread_.join();
}

std::uint16_t PortBackends::start(const PortBackend& backend) {
    std::shared_ptr<TlsContexts> tls;
    if (backend.kind == PortBackend::Kind::tls) {
        tls = std::make_shared<TlsContexts>();
        // Contexts are built before the port is opened, so a bad chain or key leaves no listener
        // behind.
        tls->fallback = serverContext(backend.chainPem, backend.keyPem);
        for (const auto& identity : backend.byServerName)
            tls->byServerName[identity.serverName] = serverContext(identity.chainPem, identity.keyPem);
        if (!tls->byServerName.empty()) {
            SSL_CTX_set_tlsext_servername_callback(tls->fallback->native_handle(), chooseByServerName);
            // OpenSSL keeps just the raw pointer. The accept loop and each TLS connection share
            // ownership of the contexts, which keeps it valid.
            SSL_CTX_set_tlsext_servername_arg(tls->fallback->native_handle(), tls.get());
        }
    }
    // Port 0 lets the system choose a free port, read back below. This constructor also starts
    // listening, so a client can connect as soon as start() returns, even before the loop first
    // accepts.
    auto acceptor = std::make_shared<tcp::acceptor>(context_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    std::uint16_t port = acceptor->local_endpoint().port();
    asio::co_spawn(context_, acceptLoop(acceptor, backend, tls), asio::detached);
    return port;
}

}  // namespace kubetest
