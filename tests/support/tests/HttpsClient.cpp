/*
 * Sends HTTPS requests to the local test server, either parsed into a Reply or left as raw bytes.
 * Each send() opens a new TLS connection and writes a hand-built HTTP/1.1 request. After that,
 * request() parses one full answer, or readUntil() gathers bytes that chunks() can split into
 * chunked parts. Both readers run the io_context on the calling thread in short slices so that a
 * deadline can end the wait. The credentials chosen in the constructor apply to every later
 * request.
 */
#include "tests/support/tests/HttpsClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <openssl/evp.h>

#include <stdexcept>

namespace kubetest::testing {

namespace asio = boost::asio;
namespace http = boost::beast::http;

// Holds the connection behind state_. Members are destroyed in reverse order, so the stream must
// stay declared after the context and TLS settings it uses.
struct HttpsClient::State {
    const TestApiServer& server;
    Auth auth;
    asio::io_context context;
    asio::ssl::context tls{asio::ssl::context::tls_client};
    std::optional<asio::ssl::stream<asio::ip::tcp::socket>> stream;
    // Decrypted bytes gathered by readUntil() since the last connect(), head included.
    std::string raw;
    bool closed = false;

    State(const TestApiServer& s, Auth a) : server(s), auth(a) {}

    // Drops any earlier connection together with its buffered bytes, since a TLS stream can't be
    // reused for a new handshake. Connecting and the handshake block, and throw on failure.
    void connect() {
        stream.reset();
        raw.clear();
        closed = false;
        stream.emplace(context, tls);
        asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), server.port());
        stream->next_layer().connect(endpoint);
        // Server name indication carries host names, not IP addresses, so a name is sent although
        // the connection goes to 127.0.0.1.
        SSL_set_tlsext_host_name(stream->native_handle(), "localhost");
        stream->handshake(asio::ssl::stream_base::client);
    }
};

// Trusts the server's own CA and prepares one form of login. The TLS settings must be complete
// before connect(), because a stream takes them from the context when it is created.
HttpsClient::HttpsClient(const TestApiServer& server, Auth auth) : state_(std::make_unique<State>(server, auth)) {
    const auto& c = server.credentials();
    state_->tls.add_certificate_authority(asio::buffer(c.caPem));
    state_->tls.set_verify_mode(asio::ssl::verify_peer);
    if (auth == Auth::adminCertificate) {
        state_->tls.use_certificate_chain(asio::buffer(c.adminCertPem));
        state_->tls.use_private_key(asio::buffer(c.adminKeyPem), asio::ssl::context::pem);
    }
    if (auth == Auth::token) authorization_ = "Bearer " + c.token;
    if (auth == Auth::restrictedToken) authorization_ = "Bearer " + c.restrictedToken;
    if (auth == Auth::wrongToken) authorization_ = "Bearer not-" + c.token;
    if (auth == Auth::basic) {
        std::string pair = c.basicUser + ":" + c.basicPassword;
        // Base64 turns every started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds
        // a NUL. A pair of 10 bytes needs 16 + 1 characters, and the resize below drops the NUL.
        std::string encoded(4 * ((pair.size() + 2) / 3) + 1, '\0');
        int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                reinterpret_cast<const unsigned char*>(pair.data()), static_cast<int>(pair.size()));
        encoded.resize(static_cast<std::size_t>(n));
        authorization_ = "Basic " + encoded;
    }
}

// Defined here because std::unique_ptr needs the complete State type to delete it.
HttpsClient::~HttpsClient() = default;

// The map entry "__body" is not sent as a header but supplies the body. Its presence, even when
// empty, adds a Content-Length.
void HttpsClient::send(const std::string& method, const std::string& target, const std::map<std::string, std::string>& headers) {
    state_->connect();
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(state_->server.port()) + "\r\n";
    if (!authorization_.empty()) text += "Authorization: " + authorization_ + "\r\n";
    bool hasBody = false;
    std::string body;
    for (const auto& [name, value] : headers) {
        if (name == "__body") {
            body = value;
            hasBody = true;
            continue;
        }
        text += name + ": " + value + "\r\n";
    }
    if (hasBody || method == "POST" || method == "PUT" || method == "PATCH")
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "\r\n" + body;
    asio::write(*state_->stream, asio::buffer(text));
}

// Returns all bytes held once enough() accepts them, the connection ends or the deadline passes.
// The predicate is tried before each read, so bytes from an earlier call may already satisfy it.
std::string HttpsClient::readUntil(const std::function<bool(const std::string&)>& enough, std::chrono::milliseconds deadline) {
    auto until = std::chrono::steady_clock::now() + deadline;
    char buffer[16384];
    while (!state_->closed && !enough(state_->raw) && std::chrono::steady_clock::now() < until) {
        bool done = false;
        state_->stream->async_read_some(asio::buffer(buffer), [&](boost::system::error_code ec, std::size_t n) {
            done = true;
            if (ec) state_->closed = true;
            else state_->raw.append(buffer, n);
        });
        // An io_context that ran out of work stays stopped, and run_for would return at once
        // without this restart.
        state_->context.restart();
        while (!done && std::chrono::steady_clock::now() < until) state_->context.run_for(std::chrono::milliseconds(50));
        if (!done) {
            // Abandon the read: closing the socket completes it with an error.
            boost::system::error_code ignored;
            // The handler refers to done and buffer on this stack frame, so it has to finish
            // before the function returns.
            state_->stream->lowest_layer().cancel(ignored);
            state_->context.restart();
            state_->context.run_for(std::chrono::seconds(1));
            // The cancelled read set this flag through its error, but the peer did not close.
            state_->closed = false;
            break;
        }
    }
    return state_->raw;
}

bool HttpsClient::peerClosed() const { return state_->closed; }

// Splits a raw answer into its complete chunks and skips the head. complete becomes true only when
// the final zero-size chunk and its blank line have fully arrived, so it can be called repeatedly
// on a growing buffer.
std::vector<std::string> HttpsClient::chunks(const std::string& raw, bool* complete) {
    std::vector<std::string> out;
    if (complete) *complete = false;
    auto at = raw.find("\r\n\r\n");
    if (at == std::string::npos) return out;
    at += 4;
    while (at < raw.size()) {
        auto line = raw.find("\r\n", at);
        if (line == std::string::npos) break;
        // Sizes are hexadecimal, so "1a" means 26 bytes.
        std::size_t size = std::stoul(raw.substr(at, line - at), nullptr, 16);
        if (size == 0) {
            if (complete) *complete = raw.compare(line, 4, "\r\n\r\n") == 0;
            break;
        }
        // A chunk still in transit is left out. For "5\r\nhello\r\n" the size line ends at offset
        // 1, so 1 + 2 + 5 + 2 = 10 bytes must be there, and the next chunk starts at 10.
        if (line + 2 + size + 2 > raw.size()) break;
        out.push_back(raw.substr(line + 2, size));
        at = line + 2 + size + 2;
    }
    return out;
}

Reply HttpsClient::request(const std::string& method, const std::string& target, const std::string& body,
                           const std::map<std::string, std::string>& headers) {
    auto all = headers;
    // DELETE is listed here but not in send(), so the body entry is what gives an empty DELETE its
    // Content-Length of 0.
    if (!body.empty() || method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE") all["__body"] = body;
    send(method, target, all);
    http::response_parser<http::string_body> parser;
    // Beast's default limit is far lower and would reject the large bodies some tests fetch.
    parser.body_limit(512 * 1024 * 1024);
    // An answer to HEAD may declare a length but has no body, so the parser must not wait for one.
    if (method == "HEAD") parser.skip(true);
    boost::beast::flat_buffer buffer;
    bool done = false;
    boost::system::error_code result;
    // The parser reads straight from the stream, so these bytes do not reach raw or readUntil().
    http::async_read(*state_->stream, buffer, parser, [&](boost::system::error_code ec, std::size_t) {
        done = true;
        result = ec;
    });
    state_->context.restart();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < until) state_->context.run_for(std::chrono::milliseconds(50));
    if (!done) throw std::runtime_error("no answer within a minute for " + method + " " + target);
    if (result) throw std::runtime_error("reading the answer to " + method + " " + target + " failed: " + result.message());
    Reply reply;
    const auto& message = parser.get();
    reply.status = static_cast<int>(message.result_int());
    for (const auto& field : message) {
        std::string name(field.name_string());
        for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // Lower-case names make lookups independent of the server's spelling. Repeated headers are
        // joined by a newline: "a" and then "b" give "a\nb".
        auto& slot = reply.headers[name];
        slot = slot.empty() ? std::string(field.value()) : slot + "\n" + std::string(field.value());
    }
    reply.body = message.body();
    return reply;
}

}  // namespace kubetest::testing
