#include "Dorvane/client/DynamicClient.h"

#include "Dorvane/client/HttpClientError.h"
#include "tests/Dorvane/client/ClientTestSupport.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <gtest/gtest.h>

using namespace dorvane::client;
using namespace std::chrono_literals;
using clienttest::failureOf;
using clienttest::run;
using clienttest::tokenConfig;
namespace asio = boost::asio;

namespace {

const std::string mayHaveCommitted = " The operation may have committed. Check the live object before retrying.";

TransportLimits smallLimits()
{
    TransportLimits limits;
    limits.readDeadline = 2s;
    limits.writeDeadline = 2s;
    limits.readBytes = 1000;
    limits.writeBytes = 500;
    limits.errorBytes = 300;
    return limits;
}

class DynamicClientTest : public ::testing::Test {
protected:
    kubetest::TestApiServer server;
    DynamicClient client{tokenConfig(server)};

    DynamicClient limited() { return DynamicClient(tokenConfig(server), smallLimits()); }
};

} // namespace

TEST_F(DynamicClientTest, GetsABodyWithSortedQueryAndTheClientsHeaders)
{
    server.clearRequests();
    const auto body = run(client.get("/api/v1/namespaces", {{"limit", "5"}, {"labelSelector", "app in (a,b)"}}));
    EXPECT_NE(body.find("NamespaceList"), std::string::npos);
    const auto request = server.requests().back();
    EXPECT_EQ(request.path, "/api/v1/namespaces");
    EXPECT_EQ(request.rawQuery, "labelSelector=app%20in%20%28a%2Cb%29&limit=5");
    EXPECT_EQ(request.headers.at("accept"), "application/json");
    EXPECT_EQ(request.headers.at("authorization"), "Bearer " + server.credentials().token);
}

TEST_F(DynamicClientTest, ServerPathPrefixIsKept)
{
    DynamicClient prefixed(tokenConfig(server, "/proxy/cluster-1/"));
    server.clearRequests();
    failureOf(prefixed.get("/api/v1/namespaces"));
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.requests().back().path, "/proxy/cluster-1/api/v1/namespaces");
}

TEST_F(DynamicClientTest, PathWithoutLeadingSlashIsABadURLAndSendsNothing)
{
    server.clearRequests();
    EXPECT_EQ(failureOf(client.get("api/v1/pods")), "Could not build request URL for api/v1/pods");
    DynamicClient broken([] {
        dorvane::kube::ClientConfiguration config;
        config.server = "ftp://example.invalid";
        return config;
    }());
    EXPECT_EQ(failureOf(broken.get("/api")), "Could not build request URL for /api");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DynamicClientTest, ConflictOnlyForWrites)
{
    server.setFault("/api/v1/namespaces/default/configmaps/x", kubetest::Fault::withStatus(409, "already changed"));
    EXPECT_EQ(failureOf(client.get("/api/v1/namespaces/default/configmaps/x")), "HTTP 409: already changed");
    EXPECT_EQ(failureOf(client.patch("/api/v1/namespaces/default/configmaps/x", {}, PatchKind::merge, "{}")),
              "HTTP 409 (conflict): already changed");
    EXPECT_EQ(failureOf(client.openStreamingResponse("/api/v1/namespaces/default/configmaps/x", {}, "application/json")),
              "HTTP 409: already changed");
}

TEST_F(DynamicClientTest, ErrorBodiesAreCappedAndCut)
{
    auto c = limited();
    server.setFault("/api/v1/namespaces/default/configmaps/big", kubetest::Fault::hugeErrorBody(409, 301));
    EXPECT_EQ(failureOf(c.patch("/api/v1/namespaces/default/configmaps/big", {}, PatchKind::merge, "{}")),
              "HTTP 409 (conflict): Response exceeded 300 bytes.");
    EXPECT_EQ(failureOf(c.get("/api/v1/namespaces/default/configmaps/big")), "HTTP 409: Response exceeded 300 bytes.");

    server.setFault("/api/v1/namespaces/default/configmaps/empty", kubetest::Fault::withStatus(500, ""));
    EXPECT_EQ(failureOf(client.get("/api/v1/namespaces/default/configmaps/empty")), "HTTP 500: ");

    // 4095 ASCII bytes and a three-byte character: the cut leaves a replacement character.
    std::string body(4095, 'a');
    body += "\xE2\x82\xAC" + std::string(900, 'b');
    server.setFault("/api/v1/namespaces/default/configmaps/long", kubetest::Fault::withStatus(500, body));
    try {
        run(client.get("/api/v1/namespaces/default/configmaps/long"));
        FAIL();
    } catch (const DynamicClientError& e) {
        EXPECT_EQ(e.code(), 500u);
        EXPECT_EQ(e.body(), std::string(4095, 'a') + "\xEF\xBF\xBD");
    }

    server.setFault("/api/v1/namespaces/default/configmaps/bad", kubetest::Fault::invalidUtf8ErrorBody(500));
    try {
        run(client.get("/api/v1/namespaces/default/configmaps/bad"));
        FAIL();
    } catch (const DynamicClientError& e) {
        EXPECT_NE(e.body().find("\xEF\xBF\xBD"), std::string::npos);
    }
}

TEST_F(DynamicClientTest, SuccessfulBodiesAreCappedAtTheLimitExactly)
{
    auto c = limited();
    kubetest::Fault exact;
    exact.status = 200;
    exact.bodySize = 1000;
    server.setFault("/api/v1/namespaces", exact);
    EXPECT_EQ(run(c.get("/api/v1/namespaces")).size(), 1000u);
    exact.bodySize = 1001;
    server.setFault("/api/v1/namespaces", exact);
    EXPECT_EQ(failureOf(c.get("/api/v1/namespaces")), "Response exceeded 1000 bytes.");

    exact.bodySize = 501;
    server.setFault("/api/v1/namespaces/default/configmaps", exact);
    EXPECT_EQ(failureOf(c.post("/api/v1/namespaces/default/configmaps", {}, "application/json", "{}")),
              "Response exceeded 500 bytes." + mayHaveCommitted);
}

TEST_F(DynamicClientTest, GzipBodiesAreDecodedAndCappedDecoded)
{
    auto c = limited();
    kubetest::Fault zipped;
    zipped.status = 200;
    zipped.gzip = true;
    zipped.bodySize = 1000;
    server.setFault("/api/v1/namespaces", zipped);
    EXPECT_EQ(run(c.get("/api/v1/namespaces")).size(), 1000u);
    zipped.bodySize = 5000; // compresses far below the cap, but not when inflated
    server.setFault("/api/v1/namespaces", zipped);
    EXPECT_EQ(failureOf(c.get("/api/v1/namespaces")), "Response exceeded 1000 bytes.");
}

TEST_F(DynamicClientTest, DeadlinesForReadsAndWrites)
{
    auto c = limited();
    kubetest::Fault slow;
    slow.delayBeforeHead = 10s;
    server.setFault("/api/v1/namespaces/default/configmaps", slow);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf(c.get("/api/v1/namespaces/default/configmaps")), "Response completion deadline exceeded.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
    EXPECT_EQ(failureOf(c.post("/api/v1/namespaces/default/configmaps", {}, "application/json", "{}")),
              "Response completion deadline exceeded." + mayHaveCommitted);

    kubetest::Fault stalled;
    stalled.status = 200;
    stalled.bodySize = 800;
    stalled.stallAfterBodyBytes = 100;
    server.setFault("/api/v1/namespaces", stalled);
    EXPECT_EQ(failureOf(c.get("/api/v1/namespaces")), "Response completion deadline exceeded.");

    kubetest::Fault stalledError = kubetest::Fault::hugeErrorBody(500, 250);
    stalledError.stallAfterBodyBytes = 10;
    server.setFault("/api/v1/namespaces", stalledError);
    EXPECT_EQ(failureOf(c.get("/api/v1/namespaces")), "HTTP 500: Response completion deadline exceeded.");
}

TEST_F(DynamicClientTest, RefusedConnectionIsTheTransportErrorForReadsAndNothingSentForWrites)
{
    server.refuseConnections(true);
    DynamicClient fresh(tokenConfig(server));
    std::string refused;
    try {
        run(fresh.get("/api/v1/namespaces"));
        FAIL();
    } catch (const HttpClientError& e) {
        EXPECT_EQ(e.kind(), HttpClientError::Kind::connect);
        EXPECT_NE(e.description().find("Could not connect to 127.0.0.1:"), std::string::npos) << e.description();
        refused = e.description();
    }
    EXPECT_EQ(failureOf(fresh.remove("/api/v1/namespaces/default/configmaps/x", {}, "{}")),
              "The operation was not sent, so nothing changed. " + refused);
    server.refuseConnections(false);
}

TEST_F(DynamicClientTest, AWriteRefusedAtTheTlsHandshakeSaysNothingWasSentAndWhy)
{
    auto untrusted = tokenConfig(server);
    untrusted.certificateAuthorityPem.reset(); // the system roots do not know the test CA
    DynamicClient unverified(untrusted);
    const std::string port = server.url().substr(server.url().rfind(':') + 1);
    const std::string cause = "The TLS handshake with 127.0.0.1:" + port + " failed: certificate verify failed";
    const std::size_t before = server.requests().size();
    for (const std::string& failure :
         {failureOf(unverified.post("/api/v1/namespaces/default/configmaps", {}, "application/json", "{}")),
          failureOf(unverified.patch("/api/v1/namespaces/default/configmaps/x", {}, PatchKind::merge, "{}"))}) {
        EXPECT_EQ(failure.rfind("The operation was not sent, so nothing changed. " + cause, 0), 0u) << failure;
        EXPECT_EQ(failure.find("may have committed"), std::string::npos) << failure;
    }
    EXPECT_EQ(server.requests().size(), before);
}

TEST_F(DynamicClientTest, BodyCutShortIsIncompleteForWritesAndAnErrorForReads)
{
    kubetest::Fault cut;
    cut.status = 200;
    cut.body = R"({"kind":"ConfigMap"})";
    cut.declaredExtra = 50;
    server.setFault("/api/v1/namespaces/default/configmaps/x", cut);
    EXPECT_EQ(failureOf(client.put("/api/v1/namespaces/default/configmaps/x", {}, "application/json", "{}")),
              "The operation's response could not be received completely." + mayHaveCommitted);
    EXPECT_THROW(run(client.get("/api/v1/namespaces/default/configmaps/x")), HttpClientError);

    auto errorCut = kubetest::Fault::withStatus(503, "unavailable");
    errorCut.declaredExtra = 50;
    server.setFault("/api/v1/namespaces/default/configmaps/y", errorCut);
    EXPECT_EQ(failureOf(client.get("/api/v1/namespaces/default/configmaps/y")),
              "HTTP 503: Response body could not be read completely.");
}

TEST_F(DynamicClientTest, WarningsOfWritesAreParsed)
{
    kubetest::Fault warned;
    warned.warnings = {"first", R"(say "hi" \ there)", ""}; // the server escapes them
    server.setFault("/api/v1/namespaces/default/configmaps", warned);
    const auto result = run(client.post("/api/v1/namespaces/default/configmaps", {}, "application/json",
                                        R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"w"}})"));
    EXPECT_EQ(result.warnings, (std::vector<std::string>{"first", R"(say "hi" \ there)", ""}));
}

TEST(DynamicClientWarnings, HeaderValueForms)
{
    const HeaderList headers{
        {"Warning", R"(299 - "quoted \"text\" and \\\\ slashes")"},
        {"warning", "  plain text\t "},
        {"Warning", "\u1680\u3000 spaced out\u205F\u00A0"}, // Unicode space separators, trimmed as spaces are
        {"WARNING", R"(299 - "")"},
        {"Warning", "   "},
        {"Content-Type", "application/json"},
        {"Warning", "first"},
        {"Warning", "first"},
    };
    EXPECT_EQ(DynamicClient::warningTexts(headers),
              (std::vector<std::string>{R"(quoted "text" and \\ slashes)", "plain text", "spaced out", "", "first",
                                        "first"}));
}

TEST_F(DynamicClientTest, RedirectsStayOnTheirOrigin)
{
    kubetest::Fault local;
    local.redirectTo = "/api/v1/namespaces";
    server.setFault("/old", local);
    EXPECT_NE(run(client.get("/old")).find("NamespaceList"), std::string::npos);

    // Another origin would receive the Authorization header: the redirect is not followed.
    kubetest::TestApiServer elsewhere;
    kubetest::Fault away;
    away.redirectTo = elsewhere.url() + "/api/v1/namespaces";
    server.setFault("/away", away);
    elsewhere.clearRequests();
    EXPECT_EQ(failureOf(client.get("/away")).rfind("HTTP 302: ", 0), 0u);
    EXPECT_TRUE(elsewhere.requests().empty());

    kubetest::Fault loop;
    loop.redirectTo = "/loop";
    server.setFault("/loop", loop);
    server.clearRequests();
    EXPECT_EQ(failureOf(client.get("/loop")).rfind("HTTP 302: ", 0), 0u);
    EXPECT_EQ(server.requests().size(), 6u); // the request and five redirects
}

TEST_F(DynamicClientTest, ImpersonationHeadersAreSent)
{
    auto config = tokenConfig(server);
    config.impersonation.user = "jane";
    config.impersonation.groups = {"devs", "ops"};
    config.impersonation.extra = {{"scopes", {"view"}}};
    DynamicClient impersonating(config);
    server.clearRequests();
    failureOf(impersonating.get("/api/v1/namespaces"));
    ASSERT_FALSE(server.requests().empty());
    const auto headers = server.requests().back().headers;
    EXPECT_EQ(headers.at("impersonate-user"), "jane");
    EXPECT_EQ(headers.at("impersonate-group"), "devs, ops");
    EXPECT_EQ(headers.at("impersonate-extra-scopes"), "view");
}

TEST_F(DynamicClientTest, CancelledCallerGetsCancellation)
{
    kubetest::Fault slow;
    slow.delayBeforeHead = 10s;
    server.setFault("/api/v1/namespaces", slow);
    using namespace asio::experimental::awaitable_operators;
    auto race = [](DynamicClient c) -> asio::awaitable<std::string> {
        auto sleeper = []() -> asio::awaitable<void> {
            asio::steady_timer timer(co_await asio::this_coro::executor, 300ms);
            co_await timer.async_wait(asio::use_awaitable);
        };
        auto result = co_await (c.get("/api/v1/namespaces") || sleeper());
        co_return result.index() == 0 ? "request finished" : "cancelled in time";
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run(race(client)), "cancelled in time");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(DynamicClientTest, StreamOpensOnTwoHundredAndReadsItsBody)
{
    bool opened = false;
    auto read = [](DynamicClient c, bool& opened) -> asio::awaitable<std::string> {
        auto response = co_await c.openStreamingResponse("/api/v1/namespaces", {}, "application/json", std::nullopt,
                                                         [&opened]() -> asio::awaitable<void> {
                                                             opened = true;
                                                             co_return;
                                                         });
        std::string body;
        while (auto chunk = co_await response.nextChunk())
            body += *chunk;
        co_return body;
    };
    EXPECT_NE(run(read(client, opened)).find("NamespaceList"), std::string::npos);
    EXPECT_TRUE(opened);

    opened = false;
    server.setFault("/api/v1/namespaces", kubetest::Fault::withStatus(403, "forbidden"));
    EXPECT_EQ(failureOf(read(client, opened)), "HTTP 403: forbidden");
    EXPECT_FALSE(opened);
}

TEST_F(DynamicClientTest, StreamHeadDeadlineAndWholeExchangeDeadline)
{
    auto c = limited();
    kubetest::Fault slow;
    slow.delayBeforeHead = 10s;
    server.setFault("/api/v1/namespaces", slow);
    EXPECT_EQ(failureOf(c.openStreamingResponse("/api/v1/namespaces", {}, "application/json")),
              "Response completion deadline exceeded.");

    kubetest::Fault stalled;
    stalled.status = 200;
    stalled.bodySize = 800;
    stalled.stallAfterBodyBytes = 100;
    server.setFault("/api/v1/namespaces", stalled);
    auto readAll = [](DynamicClient c) -> asio::awaitable<std::string> {
        auto response = co_await c.openStreamingResponse("/api/v1/namespaces", {}, "application/json",
                                                         std::chrono::steady_clock::now() + 1s);
        std::string body;
        while (auto chunk = co_await response.nextChunk())
            body += *chunk;
        co_return body;
    };
    EXPECT_EQ(failureOf(readAll(c)), "other: The request timed out.");
}
