#include "Dorvane/client/DynamicClient.h"

#include "Dorvane/client/HttpClientError.h"
#include "Dorvane/client/JSONValue.h"
#include "Dorvane/client/PullLogLines.h"
#include "Platform/async/TaskGroup.h"
#include "tests/Dorvane/client/ClientTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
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
