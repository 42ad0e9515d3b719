#include "Dorvane/client/DynamicClient.h"

#include "Dorvane/client/HttpClient.h"
#include "Dorvane/client/HttpClientError.h"
#include "Dorvane/client/JSONValue.h"
#include "Dorvane/client/PullLogLines.h"
#include "Platform/async/TaskGroup.h"
#include "Platform/tls/TlsEngine.h"
#include "tests/Dorvane/client/ClientTestSupport.h"
#include "tests/support/CertificateAuthority.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace dorvane::client;
using clienttest::failureOf;
using clienttest::run;
using clienttest::tokenConfig;
namespace asio = boost::asio;

namespace {

std::string tlsFailure(const dorvane::kube::ClientConfiguration& config)
{
    try {
        run(DynamicClient(config).get("/api/v1/namespaces"));
    } catch (const HttpClientError& e) {
        return e.kind() == HttpClientError::Kind::tls ? "tls" : "other: " + e.description();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "connected";
}


} // namespace

TEST(ClientTransport, ServerCertificateIsVerifiedUnlessSkipped)
{
    kubetest::TestApiServer server;
    auto config = tokenConfig(server);
    EXPECT_EQ(tlsFailure(config), "connected");

    auto untrusted = config;
    untrusted.certificateAuthorityPem.reset(); // the system roots do not know the test CA
    EXPECT_EQ(tlsFailure(untrusted), "tls");

    auto skipped = untrusted;
    skipped.insecureSkipTlsVerify = true;
    EXPECT_EQ(tlsFailure(skipped), "connected");

    // tls-server-name decides the name the certificate must carry.
    auto named = config;
    named.tlsServerName = "kubernetes.default";
    EXPECT_EQ(tlsFailure(named), "connected");
    named.tlsServerName = "elsewhere.example";
    EXPECT_EQ(tlsFailure(named), "tls");
}

TEST(ClientTransport, ManyConcurrentRequestsShareOneClient)
{
    kubetest::TestApiServer server;
    DynamicClient client(tokenConfig(server));
    auto many = [](DynamicClient client) -> asio::awaitable<int> {
        std::vector<asio::awaitable<std::string>> tasks;
        for (int i = 0; i < 24; ++i)
            tasks.push_back(client.get(i % 2 ? "/api/v1/namespaces" : "/api"));
        int succeeded = 0;
        for (auto& result : co_await dorvane::async::collectAll(std::move(tasks)))
            succeeded += result.succeeded() ? 1 : 0;
        co_return succeeded;
    };
    EXPECT_EQ(run(many(client)), 24);
    EXPECT_EQ(run(many(client)), 24); // again over the pooled connections
    client.shutdown();
}

TEST(ClientTransport, GzipStreamedBodiesAreDecoded)
{
    kubetest::TestApiServer server;
    DynamicClient client(tokenConfig(server));
    std::string body;
    for (int i = 0; i < 3000; ++i)
        body += "log line " + std::to_string(i) + "\n";
    auto fault = kubetest::Fault::withStatus(200, body);
    fault.contentType = "text/plain";
    fault.gzip = true;
    server.setFault("/api/v1/namespaces/default/pods/web/log", fault);
    PullLogLines lines(
        [client]() { return client.openStreamingResponse("/api/v1/namespaces/default/pods/web/log", {}, "application/json"); },
        nullptr, 1048576);
    auto count = [](PullLogLines& lines) -> asio::awaitable<std::vector<std::string>> {
        std::vector<std::string> all;
        while (auto line = co_await lines.nextLine())
            all.push_back(*line);
        co_return all;
    };
    const auto all = run(count(lines));
    ASSERT_EQ(all.size(), 3000u);
    EXPECT_EQ(all.back(), "log line 2999");
}

TEST(ClientTransport, OneStreamedGzipReadInflatesOnlyAsFarAsTheChunkCap)
{
    // 16 MiB of one byte compress to a few KiB: a single network read would inflate to all of it.
    kubetest::TestApiServer server;
    DynamicClient client(tokenConfig(server));
    const std::size_t size = 16 << 20;
    auto fault = kubetest::Fault::withStatus(200, std::string(size, 'x'));
    fault.contentType = "text/plain";
    fault.gzip = true;
    server.setFault("/api/v1/namespaces/default/pods/web/log", fault);
    struct Seen {
        std::size_t total = 0;
        std::size_t largest = 0;
    };
    auto read = [](DynamicClient client) -> asio::awaitable<Seen> {
        auto response = co_await client.openStreamingResponse("/api/v1/namespaces/default/pods/web/log", {},
                                                              "application/json");
        Seen seen;
        while (auto chunk = co_await response.nextChunk()) {
            seen.total += chunk->size();
            seen.largest = std::max(seen.largest, chunk->size());
        }
        co_return seen;
    };
    const Seen seen = run(read(client));
    EXPECT_EQ(seen.total, size);
    EXPECT_LE(seen.largest, StreamingResponse::maximumChunkBytes + 1);
}

TEST(ClientTransport, ServerWithoutSchemeIsHttpsAndAnUnknownSchemeIsABadURL)
{
    kubetest::TestApiServer server;
    auto config = tokenConfig(server);
    config.server = "127.0.0.1:" + std::to_string(server.port());
    EXPECT_NE(run(DynamicClient(config).get("/api/v1/namespaces")).find("NamespaceList"), std::string::npos);
    config.server = "gopher://127.0.0.1:1";
    EXPECT_EQ(failureOf(DynamicClient(config).get("/api")), "Could not build request URL for /api");
}

TEST(ClientTransport, AnOperationOutlivesTheHandleItCameFrom)
{
    kubetest::TestApiServer server;
    auto task = DynamicClient(tokenConfig(server)).get("/api/v1/namespaces");
    EXPECT_NE(run(std::move(task)).find("NamespaceList"), std::string::npos);
    auto typed = DynamicClient(tokenConfig(server)).getDecoded<dorvane::client::JSONValue>("/api/v1/namespaces");
    EXPECT_EQ(*run(std::move(typed)).member("kind"), dorvane::client::JSONValue("NamespaceList"));
}

namespace {

// Waits (generously) until the server has closed `count` connections for being idle.
void awaitIdleCloses(const kubetest::TestApiServer& server, std::size_t count)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (server.idleClosedConnections() < count && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.idleClosedConnections(), count);
}

asio::awaitable<void> getAtOnce(DynamicClient client, std::string path, int count)
{
    std::vector<asio::awaitable<std::string>> tasks;
    for (int i = 0; i < count; ++i)
        tasks.push_back(client.get(path));
    for (auto& result : co_await dorvane::async::collectAll(std::move(tasks)))
        if (!result.succeeded())
            throw std::runtime_error("a request to fill the pool failed");
}

std::size_t requestsTo(const kubetest::TestApiServer& server, const std::string& method, const std::string& path)
{
    std::size_t count = 0;
    for (const auto& request : server.requests())
        count += request.method == method && request.path == path ? 1 : 0;
    return count;
}

} // namespace

TEST(ClientTransport, SequentialRequestsReuseOneConnection)
{
    kubetest::TestApiServer server;
    DynamicClient client(tokenConfig(server));
    for (int i = 0; i < 5; ++i)
        run(client.get("/api/v1/namespaces"));
    EXPECT_EQ(server.acceptedConnections(), 1u);
}

// After an idle timeout of the server (or a proxy) every pooled connection is gone; none of them
// may be taken for alive, and nothing may be sent twice.
TEST(ClientTransport, ConnectionsTheServerClosedWhileIdleAreNotReused)
{
    kubetest::ServerOptions options;
    options.idleClose = std::chrono::milliseconds(100);
    kubetest::TestApiServer server(options);
    DynamicClient client(tokenConfig(server));

    // Requests held at the server overlap, so that each leaves a connection of its own in the pool.
    kubetest::Fault slow;
    slow.delayBeforeHead = std::chrono::milliseconds(300);
    server.setFault("/api/v1/namespaces", slow);
    run(getAtOnce(client, "/api/v1/namespaces", 3));
    server.clearFault("/api/v1/namespaces");
    awaitIdleCloses(server, 3);

    EXPECT_EQ(failureOf(client.get("/api/v1/namespaces")), "no error");

    awaitIdleCloses(server, 4);
    server.clearRequests();
    const std::string created = R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"after-idle"}})";
    EXPECT_EQ(failureOf(client.post("/api/v1/namespaces/default/configmaps", {}, "application/json", created)),
              "no error");
    EXPECT_EQ(requestsTo(server, "POST", "/api/v1/namespaces/default/configmaps"), 1u);
    client.shutdown();
}

namespace dorvane::client {
namespace {

using tcp = asio::ip::tcp;
using tls::TlsEngine;

// A scripted TLS server writes a watch event's chunk and, in the same flight, a TLS record that
// carries no data (a session ticket, a key update), then holds back its next bytes until the client
// has the event. The client must hand the event over without waiting for those bytes.

// One HTTPS connection on 127.0.0.1 served by a script on a thread of its own, over the TLS engine
// directly, so that the script decides which records leave in one write.
class ScriptedTlsPeer {
public:
    using Script = std::function<void(ScriptedTlsPeer&)>;

    explicit ScriptedTlsPeer(Script script) : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0))
    {
        const auto& serving = credentials().serving;
        context_.use_certificate_chain(asio::buffer(serving.certPem));
        context_.use_private_key(asio::buffer(serving.keyPem), asio::ssl::context::pem);
        // Tickets only when the script sends one.
        SSL_CTX_set_num_tickets(context_.native_handle(), 0);
        thread_ = std::thread([this, script = std::move(script)] {
            try {
                serve(script);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the scripted peer failed: " << e.what();
            }
        });
    }
    ~ScriptedTlsPeer()
    {
        clientHasIt();
        thread_.join();
    }

    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
    const std::string& caPem() const { return credentials().authority.certPem(); }

    // The script's steps: plaintext into records, records without data, and one write of them all.
    void encrypt(const std::string& text)
    {
        boost::system::error_code error;
        engine_->write(text.data(), text.size(), error);
        check(error);
    }
    void sessionTicket()
    {
        SSL_new_session_ticket(engine_->native());
        handshakeStep();
    }
    void keyUpdate()
    {
        SSL_key_update(engine_->native(), SSL_KEY_UPDATE_NOT_REQUESTED);
        handshakeStep();
    }
    void flush()
    {
        std::vector<char> bytes;
        engine_->takeOutput(bytes);
        asio::write(socket_, asio::buffer(bytes));
    }

    // Waits until the test says the client has what was sent, or a while has passed; true when the
    // client had it first.
    bool waitForTheClient()
    {
        std::unique_lock lock(mutex_);
        return woken_.wait_for(lock, std::chrono::seconds(10), [&] { return clientHasIt_; });
    }
    void clientHasIt()
    {
        std::lock_guard lock(mutex_);
        clientHasIt_ = true;
        woken_.notify_all();
    }

private:
    static void check(const boost::system::error_code& error)
    {
        if (error)
            throw boost::system::system_error(error);
    }

    void receive()
    {
        const std::size_t room = 64 * 1024;
        const std::size_t read = socket_.read_some(asio::buffer(engine_->inputSpace(room), room));
        engine_->commitInput(read);
    }

    void handshakeStep()
    {
        boost::system::error_code error;
        engine_->handshake(error);
        check(error);
    }

    void serve(const Script& script)
    {
        acceptor_.accept(socket_);
        engine_ = std::make_unique<TlsEngine>(context_.native_handle());
        engine_->begin(TlsEngine::Role::server);
        for (;;) {
            boost::system::error_code error;
            const TlsEngine::Step step = engine_->handshake(error);
            check(error);
            flush();
            if (step == TlsEngine::Step::done)
                break;
            receive();
        }
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos) {
            char buffer[4096];
            TlsEngine::Step step = TlsEngine::Step::done;
            boost::system::error_code error;
            const std::size_t read = engine_->read(buffer, sizeof buffer, step, error);
            check(error);
            request.append(buffer, read);
            if (read == 0)
                receive();
        }
        script(*this);
    }

    // Made once: every peer of the process serves the same certificate.
    struct Credentials {
        kubetest::CertificateAuthority authority{"scripted-peer-ca"};
        kubetest::IssuedCertificate serving = authority.issueServer({"localhost"}, {"127.0.0.1"});
    };
    static const Credentials& credentials()
    {
        static const Credentials made;
        return made;
    }

    asio::ssl::context context_{asio::ssl::context::tls_server};
    asio::io_context io_;
    tcp::acceptor acceptor_;
    tcp::socket socket_{io_};
    std::unique_ptr<TlsEngine> engine_;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool clientHasIt_ = false;
    std::thread thread_;
};

const std::string chunkedHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";

std::string chunkOf(const std::string& data)
{
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + data + "\r\n";
}

// A watch event whose chunk makes the response's first bytes `total` long.
std::string eventFilling(std::size_t total)
{
    for (std::size_t name = 1;; ++name) {
        const std::string event = R"({"type":"ADDED","object":{"kind":"Pod","metadata":{"name":")" +
                                  std::string(name, 'p') + "\"}}}\n";
        if (chunkedHead.size() + chunkOf(event).size() >= total)
            return event;
    }
}

struct EmptyRecordCase {
    const char* name;
    void (ScriptedTlsPeer::*record)();
};

class RecordWithoutDataTest : public ::testing::TestWithParam<EmptyRecordCase> {};

// Whether the record's bytes are decrypted in the read that brings the event, or are left whole in
// the TLS stream for the next read, depends on where the event ends against the reader's buffer:
// every end within a span of lengths is tried.
TEST_P(RecordWithoutDataTest, TheEventBeforeItIsHandedOverAtOnce)
{
    for (std::size_t total = 490; total <= 540; ++total) {
        SCOPED_TRACE("first bytes: " + std::to_string(total));
        const std::string event = eventFilling(total);
        std::atomic<bool> clientWasFirst = false;
        const auto record = GetParam().record;
        ScriptedTlsPeer peer([&](ScriptedTlsPeer& self) {
            self.encrypt(chunkedHead + chunkOf(event));
            (self.*record)();
            self.flush();
            clientWasFirst = self.waitForTheClient();
            self.encrypt(chunkOf(event) + "0\r\n\r\n");
            self.flush();
        });

        kube::ClientConfiguration config;
        config.server = "https://127.0.0.1:" + std::to_string(peer.port());
        config.certificateAuthorityPem = peer.caPem();
        auto http = std::make_shared<HttpClient>(config, HttpOrigin{"https", "127.0.0.1", peer.port(), ""},
                                                 std::chrono::seconds(10));
        HttpRequest request;
        request.target = "/api/v1/pods?watch=1";
        const std::string first = clienttest::run([&]() -> asio::awaitable<std::string> {
            auto exchange = co_await HttpClient::send(http, request, std::make_shared<AbortHandle>());
            auto got = co_await exchange->readChunk();
            peer.clientHasIt();
            while (co_await exchange->readChunk()) {
            }
            co_return got.value_or("<end>");
        }());
        EXPECT_EQ(first, event);
        EXPECT_TRUE(clientWasFirst) << "the event waited for the server's next bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Records, RecordWithoutDataTest,
                         ::testing::Values(EmptyRecordCase{"sessionTicket", &ScriptedTlsPeer::sessionTicket},
                                           EmptyRecordCase{"keyUpdate", &ScriptedTlsPeer::keyUpdate}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace dorvane::client
