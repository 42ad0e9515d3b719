// The server picks its TLS suite as a Go API server does, whatever the client lists first: an
// OpenSSL client (Dorvane) and a Go client (kubectl) then stream through the same cipher.
#include "tests/support/TestApiServer.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <string>

namespace kubetest::testing {
namespace {

namespace asio = boost::asio;

std::string negotiatedSuite(const TestApiServer& server, const char* offered) {
    asio::io_context io;
    asio::ssl::context context(asio::ssl::context::tls_client);
    SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_3_VERSION);
    EXPECT_EQ(SSL_CTX_set_ciphersuites(context.native_handle(), offered), 1);
    asio::ssl::stream<asio::ip::tcp::socket> stream(io, context);
    asio::ip::tcp::resolver resolver(io);
    asio::connect(stream.next_layer(), resolver.resolve("127.0.0.1", std::to_string(server.port())));
    stream.handshake(asio::ssl::stream_base::client);
    std::string suite = SSL_CIPHER_get_name(SSL_get_current_cipher(stream.native_handle()));
    boost::system::error_code ignored;
    stream.shutdown(ignored);
    return suite;
}

TEST(TlsSuiteTest, TheServerPrefersAes128GcmAsAGoServerDoes) {
    TestApiServer server;
    struct Case {
        const char* offered;
        const char* chosen;
    };
    for (const Case& c : {Case{"TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256", "TLS_AES_128_GCM_SHA256"},
                          Case{"TLS_CHACHA20_POLY1305_SHA256:TLS_AES_128_GCM_SHA256", "TLS_AES_128_GCM_SHA256"},
                          Case{"TLS_AES_256_GCM_SHA384", "TLS_AES_256_GCM_SHA384"}})
        EXPECT_EQ(negotiatedSuite(server, c.offered), c.chosen) << "offered " << c.offered;
}

}  // namespace
}  // namespace kubetest::testing
