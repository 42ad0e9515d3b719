// TLS 1.2 stays the floor when verification is skipped: a server that speaks at most TLS 1.1 is
// refused. The server here is a bare TLS acceptor, since the test API server itself refuses 1.1.
#include "Dorvane/client/Credentials.h"

#include "tests/Platform/kube/RunAwaitable.h"
#include "tests/support/CertificateAuthority.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>

#include <gtest/gtest.h>

#include <openssl/ssl.h>

namespace dorvane::client {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Accepts one connection and completes (or fails) its handshake; says whether it succeeded.
asio::awaitable<bool> serveOnce(tcp::acceptor& acceptor, asio::ssl::context& context)
{
    auto socket = co_await acceptor.async_accept(asio::use_awaitable);
    asio::ssl::stream<tcp::socket> stream(std::move(socket), context);
    boost::system::error_code error;
    // The failure is turned into a value, since an exception here would make the && in handshake()
    // cancel the client side and throw, where a plain false is wanted.
    co_await stream.async_handshake(asio::ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, error));
    co_return !error;
}

asio::awaitable<bool> connectOnce(std::uint16_t port, asio::ssl::context& context, const kube::ClientConfiguration& config)
{
    asio::ssl::stream<tcp::socket> stream(co_await asio::this_coro::executor, context);
    co_await stream.next_layer().async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                                               asio::use_awaitable);
    // Both the lenient client and the one under test pass through this step, so the TLS context is
    // the only difference between their two handshakes.
    prepareTLSConnection(stream.native_handle(), config, "127.0.0.1");
    boost::system::error_code error;
    co_await stream.async_handshake(asio::ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, error));
    co_return !error;
}

// Runs one server handshake against one client handshake; true when the client got through.
bool handshake(asio::ssl::context& server, asio::ssl::context& client, const kube::ClientConfiguration& config)
{
    // The closure is a temporary that holds references to the arguments. It lives until
    // runAwaitable() returns, which is as long as the coroutine needs it.
    return kube::testing::runAwaitable([&]() -> asio::awaitable<bool> {
        // Port 0 lets the system pick a free port. The acceptor is listening once it is
        // constructed, so the client cannot connect too early.
        tcp::acceptor acceptor(co_await asio::this_coro::executor, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        const auto port = acceptor.local_endpoint().port();
        using namespace asio::experimental::awaitable_operators;
        // Both sides have to run at the same time, because each handshake waits for messages from
        // the other; one after the other they would block for good.
        const auto [served, connected] = co_await (serveOnce(acceptor, server) && connectOnce(port, client, config));
        (void)served;
        co_return connected;
    }());
}

TEST(CredentialsTlsFloorTest, SkippingVerificationDoesNotAllowTls11)
{
    kubetest::CertificateAuthority authority("floor-test-ca");
    const auto serving = authority.issueServer({"localhost"}, {"127.0.0.1"});
    asio::ssl::context server(asio::ssl::context::tls_server);
    // At higher security levels OpenSSL can refuse TLS 1.1 even when the version range allows it,
    // so the level is lowered on this side and on the lenient client.
    SSL_CTX_set_security_level(server.native_handle(), 0);
    SSL_CTX_set_min_proto_version(server.native_handle(), TLS1_VERSION);
    SSL_CTX_set_max_proto_version(server.native_handle(), TLS1_1_VERSION);
    server.use_certificate_chain(asio::buffer(serving.certPem));
    server.use_private_key(asio::buffer(serving.keyPem), asio::ssl::context::pem);

    kube::ClientConfiguration config;
    // The URL has no port because connectOnce() is given the port separately and does not connect
    // by this URL.
    config.server = "https://127.0.0.1";
    config.insecureSkipTlsVerify = true;

    // A client that allows TLS 1.1 gets through: the server really speaks it.
    asio::ssl::context lenient(asio::ssl::context::tls_client);
    SSL_CTX_set_security_level(lenient.native_handle(), 0);
    SSL_CTX_set_min_proto_version(lenient.native_handle(), TLS1_VERSION);
    lenient.set_verify_mode(asio::ssl::verify_none);
    // This is the control for the refusal below. If it failed, a refused handshake would say
    // nothing about the version floor, so the test stops here.
    ASSERT_TRUE(handshake(server, lenient, config));

    auto ours = makeTLSConfiguration(config);
    EXPECT_EQ(SSL_CTX_get_min_proto_version(ours->native_handle()), TLS1_2_VERSION);
    // Verification is off, so the test certificate cannot be what ends this handshake. The line
    // above checks the setting, this one its effect.
    EXPECT_FALSE(handshake(server, *ours, config));
}

// Only the settings of the context are read here, without a connection. The mode matters as much
// as the version: it has to demand a check of the server's certificate when nothing was skipped.
TEST(CredentialsTlsFloorTest, VerificationOnIsTls12AtLeastToo)
{
    kube::ClientConfiguration config;
    config.server = "https://127.0.0.1";
    auto ours = makeTLSConfiguration(config);
    EXPECT_EQ(SSL_CTX_get_min_proto_version(ours->native_handle()), TLS1_2_VERSION);
    EXPECT_EQ(SSL_CTX_get_verify_mode(ours->native_handle()), SSL_VERIFY_PEER);
}

} // namespace
} // namespace dorvane::client
