#include "tests/support/TlsFeedServer.h"

#include "tests/support/CertificateAuthority.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace kubetest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct TlsFeedServer::Impl {
    CertificateAuthority authority{"Dorvane feed test CA"};
    asio::io_context io;
    asio::ssl::context tls{asio::ssl::context::tls_server};
    tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
    std::mutex mutex;
    std::string path;
    std::string body;
    unsigned status = 404;
    std::thread thread;

    void accept(TlsFeedServer& owner)
    {
        acceptor.async_accept([this, &owner](beast::error_code ec, tcp::socket socket) {
            if (ec)
                return;
            answer(owner, std::move(socket));
            accept(owner);
        });
    }

    // One request per connection, answered synchronously: the tests ask one at a time.
    void answer(TlsFeedServer& owner, tcp::socket socket)
    {
        beast::ssl_stream<tcp::socket> stream(std::move(socket), tls);
        beast::error_code ec;
        stream.handshake(asio::ssl::stream_base::server, ec);
        if (ec)
            return;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::read(stream, buffer, request, ec);
        if (ec)
            return;
        http::response<http::string_body> response;
        {
            std::lock_guard lock(mutex);
            const bool known = request.target() == path;
            response.result(known ? status : 404);
            response.body() = known ? body : "not found";
        }
        response.version(11);
        response.set(http::field::content_type, "application/rss+xml");
        response.keep_alive(false);
        response.prepare_payload();
        ++owner.requests_;
        http::write(stream, response, ec);
        stream.shutdown(ec);
    }
};

TlsFeedServer::TlsFeedServer() : impl_(std::make_unique<Impl>())
{
    const auto issued = impl_->authority.issueServer({"localhost"}, {"127.0.0.1"});
    impl_->tls.use_certificate_chain(asio::buffer(issued.certPem));
    impl_->tls.use_private_key(asio::buffer(issued.keyPem), asio::ssl::context::pem);
    impl_->accept(*this);
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

TlsFeedServer::~TlsFeedServer()
{
    impl_->io.stop();
    impl_->thread.join();
}

void TlsFeedServer::serve(std::string path, std::string body, unsigned status)
{
    std::lock_guard lock(impl_->mutex);
    impl_->path = std::move(path);
    impl_->body = std::move(body);
    impl_->status = status;
}

std::string TlsFeedServer::url(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(impl_->acceptor.local_endpoint().port()) + path;
}

const std::string& TlsFeedServer::caPem() const { return impl_->authority.certPem(); }

} // namespace kubetest
