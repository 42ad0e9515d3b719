/*
 * Checks the WebSocket client underneath the exec sessions: how it builds and sends the upgrade
 * request, how it fails, and how it moves messages once connected. Most tests script a local
 * plain-text server that leaves notes of what it saw, and the client side is compared with those
 * notes; the last group uses the test API server with its TLS and credentials. `connect` yields a
 * raw connection, which a KubeWebSocket then takes over. From there messages go out through `send`
 * and come in through a shared inbound queue, which `drain` empties to its end.
 */
#include "Dorvane/streaming/KubeWebSocket.h"

#include "Dorvane/client/HttpClientError.h"
#include "Platform/async/Sleep.h"
#include "tests/Dorvane/client/ClientTestSupport.h"
#include "tests/Dorvane/streaming/ExecPodFixture.h"
#include "tests/Dorvane/streaming/LocalWebSocketServer.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/json/parse.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using dorvane::client::HttpClientError;
using dorvane::kube::ClientConfiguration;
using dorvane::streaming::KubeWebSocket;
using dorvane::streaming::WebSocketError;
using streamingtest::LocalWebSocketServer;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using namespace std::chrono_literals;

// The suffix becomes part of the server URL, for tests of a path prefix. Tests that need no
// credentials replace the authentication afterwards.
ClientConfiguration plainConfig(const LocalWebSocketServer& server, const std::string& suffix = "")
{
    ClientConfiguration config;
    config.server = server.url(suffix);
    config.authentication = dorvane::kube::auth::Bearer{"secret-token"};
    return config;
}

// Runs the connect to its end on the calling thread and lets its exceptions through, so tests can
// catch them directly.
KubeWebSocket::RawConnection connect(const ClientConfiguration& config, std::string path,
                                     KubeWebSocket::QueryItems query = {}, std::vector<std::string> protocols = {},
                                     std::chrono::steady_clock::duration deadline = 60s)
{
    return clienttest::run(KubeWebSocket::connect(config, std::move(path), std::move(query), std::move(protocols),
                                                  deadline));
}

// Everything left on the inbound side, to its end.
std::vector<std::string> drain(KubeWebSocket& socket)
{
    // Ends at the first empty result, which marks an orderly close. If the connection failed,
    // `next()` throws and the payloads read so far are dropped.
    return clienttest::run([](std::shared_ptr<KubeWebSocket::Inbound> inbound) -> asio::awaitable<std::vector<std::string>> {
        std::vector<std::string> payloads;
        while (auto payload = co_await inbound->next())
            payloads.push_back(std::move(*payload));
        co_return payloads;
    }(socket.inbound()));
}

// Reads what the client sends until it closes; notes each payload, then "close:<code>".
asio::awaitable<void> recordUntilClosed(LocalWebSocketServer& server, LocalWebSocketServer::Socket& socket)
{
    for (;;) {
        // Needs a new buffer each time round: `async_read` appends to what the buffer already
        // holds, so a shared one would run the messages together.
        boost::beast::flat_buffer buffer;
        auto [ec, size] = co_await socket.async_read(buffer, asio::as_tuple(asio::use_awaitable));
        (void)size;
        // Beast reports the peer's close frame as this error, and the code that came with it is
        // then in `socket.reason()`.
        if (ec == websocket::error::closed) {
            server.note("close:" + std::to_string(socket.reason().code));
            co_return;
        }
        if (ec) {
            // Other failures are noted as well, so that a test waiting for its notes is shown the
            // reason in the comparison.
            server.note("error:" + ec.message());
            co_return;
        }
        server.note(boost::beast::buffers_to_string(buffer.data()));
    }
}

// The order and the repeats matter because a command is sent as several items with the same name.
TEST(KubeWebSocketQuery, EncodesPairsInOrderAndKeepsLettersOfEveryScript)
{
    struct Case {
        KubeWebSocket::QueryItems query;
        std::string expected;
    };
    // An empty list gives no "?" at all, while one empty pair still gives "?=". Spaces become
    // "%20" and not "+", and a real "+" is escaped. Letters outside ASCII stay as their UTF-8
    // bytes, whereas symbols are escaped: the three bytes \xe2\x82\xac turn into "%E2%82%AC".
    const std::vector<Case> cases = {
        {{}, ""},
        {{{"command", "/bin/sh"}, {"command", "-c"}, {"tty", "true"}}, "?command=%2Fbin%2Fsh&command=-c&tty=true"},
        {{{"b", "2"}, {"a", "1"}}, "?b=2&a=1"},
        {{{"x", "a b/c=d&e"}}, "?x=a%20b%2Fc%3Dd%26e"},
        {{{"x", "-._~AZaz09"}}, "?x=-._~AZaz09"},
        {{{"x", "gr\xc3\xbc\xc3\x9f \xe6\x97\xa5\xe6\x9c\xac"}}, "?x=gr\xc3\xbc\xc3\x9f%20\xe6\x97\xa5\xe6\x9c\xac"},
        {{{"x", "e\xcc\x81"}}, "?x=e\xcc\x81"},       // a combining mark stays
        {{{"x", "\xe2\x82\xac+%"}}, "?x=%E2%82%AC%2B%25"}, // a currency sign is escaped byte by byte
        {{{"x", "\xff\xfe"}}, "?x=%FF%FE"},             // bytes that are not UTF-8 are escaped
        {{{"", ""}}, "?="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KubeWebSocket::encodeQuery(c.query), c.expected);
}

// Telling addresses from names is strict: the text has to be a complete literal.
TEST(KubeWebSocketQuery, RecognisesAddressLiterals)
{
    for (const char* host : {"127.0.0.1", "10.0.0.254", "::1", "fe80::1", "2001:db8::8a2e:370:7334"})
        EXPECT_TRUE(KubeWebSocket::isIPLiteral(host)) << host;
    // Brackets belong to the URL notation and not to the address, "1.2.3" lacks a fourth part, and
    // 256 does not fit into one byte.
    for (const char* host : {"localhost", "api.example.com", "[::1]", "1.2.3", "", "256.1.1.1"})
        EXPECT_FALSE(KubeWebSocket::isIPLiteral(host)) << host;
}

// These URLs are rejected before any network use, all with the same kind of error.
TEST(KubeWebSocketConnect, AServerURLWithoutHostIsABadURL)
{
    // In turn: nothing at all, a scheme without a host, a scheme that is not HTTP, and a port that
    // cannot be connected to.
    for (const char* server : {"", "https://", "ftp://example.com", "https://example.com:0"}) {
        ClientConfiguration config;
        config.server = server;
        try {
            connect(config, "/api/v1/namespaces/a/pods/b/exec");
            ADD_FAILURE() << server << " connected";
        } catch (const WebSocketError& error) {
            EXPECT_EQ(error.kind(), WebSocketError::Kind::badURL);
            // The message names the requested path and leaves out the server URL.
            EXPECT_EQ(error.description(), "Could not build WebSocket URL for /api/v1/namespaces/a/pods/b/exec");
        }
    }
}

// Looks at the request as the server received it, so it covers the joined path, the encoding and
// the order of the headers together.
TEST(KubeWebSocketConnect, AnHttpServerURLIsPlainWebSocketAndKeepsItsPathPrefix)
{
    LocalWebSocketServer server([](LocalWebSocketServer::Socket& socket, const LocalWebSocketServer::Request& request)
                                    -> asio::awaitable<void> {
        co_await LocalWebSocketServer::accept(socket, request, "v4.channel.k8s.io");
        boost::beast::flat_buffer buffer;
        // Keeps the server's side open until the client goes away. The read then ends with an
        // error, which is taken as a value and ignored.
        co_await socket.async_read(buffer, asio::as_tuple(asio::use_awaitable));
    });
    // The prefix ends in a slash and the path begins with one; the two must join with a single
    // slash. The space in "web 1" checks that the path is escaped too, while its own slashes stay
    // as they are.
    auto raw = connect(plainConfig(server, "/cluster-a/"), "/api/v1/namespaces/ns/pods/web 1/exec",
                       {{"command", "/bin/sh"}, {"command", "-c"}, {"container", "app"}},
                       {"v5.channel.k8s.io", "v4.channel.k8s.io"});
    // The server's choice is reported, not the first protocol offered.
    EXPECT_EQ(raw.negotiatedSubprotocol, std::optional<std::string>("v4.channel.k8s.io"));

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.target(), "/cluster-a/api/v1/namespaces/ns/pods/web%201/exec?command=%2Fbin%2Fsh&command=-c&container=app");
    EXPECT_EQ(request.method(), http::verb::get);
    std::vector<std::string> names;
    for (const auto& field : request)
        names.emplace_back(field.name_string());
    // Asserted before the slice below, which takes the first three names. Seven is the host, the
    // two headers checked by name here, and the four that every WebSocket upgrade carries:
    // Upgrade, Connection, Sec-WebSocket-Key and Sec-WebSocket-Version.
    ASSERT_GE(names.size(), 7u);
    EXPECT_THAT(std::vector<std::string>(names.begin(), names.begin() + 3),
                ElementsAre("Host", "Authorization", "Sec-WebSocket-Protocol"));
    // The port is part of the Host value because it is not the default one for the scheme.
    EXPECT_EQ(request[http::field::host], "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(request[http::field::authorization], "Bearer secret-token");
    EXPECT_EQ(request[http::field::sec_websocket_protocol], "v5.channel.k8s.io, v4.channel.k8s.io");
    EXPECT_EQ(request[http::field::sec_websocket_version], "13");
}

// With nothing to offer, the protocol header has to be absent altogether, not present with an
// empty value; the same goes for Authorization without credentials.
TEST(KubeWebSocketConnect, OffersNoSubprotocolWhenGivenNone)
{
    LocalWebSocketServer server([](LocalWebSocketServer::Socket& socket, const LocalWebSocketServer::Request& request)
                                    -> asio::awaitable<void> {
        co_await LocalWebSocketServer::accept(socket, request);
        boost::beast::flat_buffer buffer;
        co_await socket.async_read(buffer, asio::as_tuple(asio::use_awaitable));
    });
    auto config = plainConfig(server);
    config.authentication = dorvane::kube::auth::None{};
    auto raw = connect(config, "/api/v1/namespaces/ns/pods/p/portforward", {{"ports", "8080"}});
    EXPECT_EQ(raw.negotiatedSubprotocol, std::nullopt);
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.target(), "/api/v1/namespaces/ns/pods/p/portforward?ports=8080");
    EXPECT_EQ(request.count(http::field::sec_websocket_protocol), 0u);
    EXPECT_EQ(request.count(http::field::authorization), 0u);
}

// The TCP connection is made but the upgrade gets no answer, so only the deadline can end the
// attempt.
TEST(KubeWebSocketConnect, AnUnansweredUpgradeEndsAtTheDeadline)
{
    // Sleeps longer than both the 500 ms deadline and the 60 s limit checked at the end, so the
    // handler cannot end the attempt first.
    LocalWebSocketServer server([](LocalWebSocketServer::Socket&, const LocalWebSocketServer::Request&)
                                    -> asio::awaitable<void> { co_await dorvane::async::sleepFor(120s); });
    const auto started = std::chrono::steady_clock::now();
    try {
        connect(plainConfig(server), "/api/v1/namespaces/ns/pods/p/exec", {}, {}, 500ms);
        FAIL() << "connected";
    } catch (const HttpClientError& error) {
        EXPECT_EQ(error.kind(), HttpClientError::Kind::timedOut);
        EXPECT_THAT(error.description(), HasSubstr("did not finish within"));
    }
    // A loose limit that a slow machine still meets. It equals the helper's default deadline, so a
    // run that ignored the 500 ms would not pass.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
}

// Giving up on a connect must also close its socket; otherwise the server would be left with a
// half-made connection.
TEST(KubeWebSocketConnect, CancellingTheCallerEndsTheAttemptAndClosesTheConnection)
{
    LocalWebSocketServer server(
        [](LocalWebSocketServer& self, LocalWebSocketServer::Socket& socket, const LocalWebSocketServer::Request&) -> asio::awaitable<void> {
            // Reads from the TCP stream below the WebSocket layer, because the upgrade is never
            // accepted. The read ends with an error once the client closes, and that is what gets
            // noted.
            char byte;
            auto [ec, size] = co_await socket.next_layer().async_read_some(asio::buffer(&byte, 1),
                                                                           asio::as_tuple(asio::use_awaitable));
            (void)size;
            self.note(ec ? "closed" : "data");
        });
    using namespace asio::experimental::awaitable_operators;
    // The `||` operator cancels whichever side is still running when the other completes. The
    // server never answers, so the 300 ms sleep wins and the connect is cancelled; index 0 would
    // mean that the connect had finished first.
    auto outcome = clienttest::run([](ClientConfiguration config) -> asio::awaitable<std::string> {
        auto result = co_await (KubeWebSocket::connect(config, "/api/v1/namespaces/ns/pods/p/exec", {}, {}) ||
                                dorvane::async::sleepFor(300ms));
        co_return result.index() == 0 ? "connected" : "gave up";
    }(plainConfig(server)));
    EXPECT_EQ(outcome, "gave up");
    EXPECT_THAT(server.waitForNotes(1), ElementsAre("closed"));
}

// The client must handle control frames by itself: the test sends no pong and no close, yet the
// server has to see both.
TEST(KubeWebSocket, AnswersPingsAndEchoesTheServersClose)
{
    LocalWebSocketServer server(
        [](LocalWebSocketServer& self, LocalWebSocketServer::Socket& socket, const LocalWebSocketServer::Request& request)
            -> asio::awaitable<void> {
            co_await LocalWebSocketServer::accept(socket, request);
            // Beast runs this callback from within a read, so the pong is noted while the server
            // waits for the "hello" message below.
            socket.control_callback([&self](websocket::frame_type kind, boost::beast::string_view payload) {
                if (kind == websocket::frame_type::pong)
                    self.note("pong:" + std::string(payload));
            });
            co_await socket.async_ping(websocket::ping_data("abc"), asio::use_awaitable);
            boost::beast::flat_buffer buffer;
            co_await socket.async_read(buffer, asio::use_awaitable); // the pong arrives before the message
            self.note("got:" + boost::beast::buffers_to_string(buffer.data()));
            socket.text(true);
            co_await socket.async_write(asio::buffer(std::string("after")), asio::use_awaitable);
            // Completes only after the client has answered with its own close frame, so `reason()`
            // in the next line holds what the client sent back.
            co_await socket.async_close(websocket::close_reason(websocket::close_code(1001), "going away"), asio::use_awaitable);
            self.note("echo:" + std::to_string(socket.reason().code) + ":" + std::string(socket.reason().reason.data(), socket.reason().reason.size()));
        });
    KubeWebSocket socket(connect(plainConfig(server), "/api/v1/x"));
    // Waiting here before sending keeps the notes in a fixed order: "got:hello" cannot exist yet.
    EXPECT_THAT(server.waitForNotes(1), ElementsAre("pong:abc"));
    socket.send("hello");
    // A close by the server is an orderly end even with a code other than 1000: the message before
    // it is delivered and `drain` does not throw.
    EXPECT_THAT(drain(socket), ElementsAre("after"));
    // Beast echoes the status code of the server's close frame; its reason text is not sent back.
    EXPECT_THAT(server.waitForNotes(3), ElementsAre("pong:abc", "got:hello", "echo:1001:"));
    // Once the connection has closed, `send` throws instead of dropping the message silently.
    try {
        socket.send("late");
        FAIL() << "sent after the close";
    } catch (const WebSocketError& error) {
        EXPECT_EQ(error.description(), "WebSocket connection is closed");
    }
}

// Accepts, then notes what the client sends until it closes.
asio::awaitable<void> acceptAndRecord(LocalWebSocketServer& server, LocalWebSocketServer::Socket& socket,
                                      const LocalWebSocketServer::Request& request)
{
    co_await LocalWebSocketServer::accept(socket, request);
    co_await recordUntilClosed(server, socket);
}

// Finishing is not the same as dropping: messages already queued go out first, and the close frame
// follows them.
TEST(KubeWebSocket, FinishingOutboundWritesWhatWasQueuedThenClosesWithNormalClosure)
{
    LocalWebSocketServer server(acceptAndRecord);
    KubeWebSocket socket(connect(plainConfig(server), "/api/v1/x"));
    socket.send("one");
    // The zero byte in front checks that payloads are sent by their length and not as C strings.
    socket.send(std::string("\0two", 4));
    socket.finishOutbound();
    // Finishing twice must do no harm, and the server must still see a single close.
    socket.finishOutbound();
    // Refused from the moment of finishing, whether or not the queued messages have been written
    // yet.
    EXPECT_THROW(socket.send("three"), WebSocketError);
    EXPECT_TRUE(drain(socket).empty());
    EXPECT_THAT(server.waitForNotes(3), ElementsAre("one", std::string("\0two", 4), "close:1000"));
}

TEST(KubeWebSocket, ReleasingTheObjectClosesTheConnection)
{
    LocalWebSocketServer server(acceptAndRecord);
    {
        KubeWebSocket socket(connect(plainConfig(server), "/api/v1/x"));
        socket.send("bye");
        // Waits until the server has the message before the socket is destroyed, so the test does
        // not depend on whether queued messages survive the destruction.
        server.waitForNotes(1);
    }
    // The second note can only come from the destructor, as nothing else here closes the
    // connection.
    auto notes = server.waitForNotes(2);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], "bye");
    EXPECT_THAT(notes[1], StartsWith("close:1000"));
}

// Shows back pressure from end to end: a full inbound queue stops the reads, the socket buffers
// fill up, and the server's own writes come to a halt.
TEST(KubeWebSocket, StopsReadingWhileTheConsumerIsBehindAndLosesNothing)
{
    constexpr std::size_t messageBytes = 256 * 1024;
    constexpr int messages = 128; // 32 MiB: far more than the bound and the socket buffers together
    LocalWebSocketServer server(
        [](LocalWebSocketServer& self, LocalWebSocketServer::Socket& socket, const LocalWebSocketServer::Request& request)
            -> asio::awaitable<void> {
            co_await LocalWebSocketServer::accept(socket, request);
            for (int i = 0; i < messages; ++i) {
                // Each message is filled with a letter that depends on its number, 'a' for 0, 'b'
                // for 1 and again 'b' for 27, so a lost or swapped neighbour shows up in the
                // comparison below.
                std::string payload(messageBytes, char('a' + i % 26));
                co_await socket.async_write(asio::buffer(payload), asio::use_awaitable);
                // Noted after each completed write, so the number of notes tells how far the
                // server got.
                self.note("sent");
            }
            co_await socket.async_close(websocket::close_code::normal, asio::use_awaitable);
        });
    KubeWebSocket socket(connect(plainConfig(server), "/api/v1/x"));
    // Bounds the wait for the queue to fill. If the time runs out the test goes on, and the checks
    // below decide.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (socket.inbound()->held() < KubeWebSocket::inboundBufferBytes &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(500ms); // time enough to read on, if reading went on
    // The queue may exceed its bound by one message, since a message is read whole when there is
    // still some room left.
    EXPECT_LE(socket.inbound()->held(), KubeWebSocket::inboundBufferBytes + messageBytes);
    // Asking for zero notes fetches those present without waiting for more. Fewer than 128 means
    // that the server is still held up in its writes.
    EXPECT_LT(server.waitForNotes(0).size(), std::size_t(messages));

    // Taking messages out makes room again, so the reading resumes and the rest arrives, in order
    // and complete.
    auto payloads = drain(socket);
    ASSERT_EQ(payloads.size(), std::size_t(messages));
    for (int i = 0; i < messages; ++i)
        EXPECT_EQ(payloads[i], std::string(messageBytes, char('a' + i % 26))) << i;
}

// Storage handed back is what later messages are read into, and holds only their own bytes: a
// short message after a long one is not padded with what the long one left.
TEST(KubeWebSocket, HandedBackStorageIsReadIntoAndHoldsOnlyTheNextMessage)
{
    LocalWebSocketServer server(
        [](LocalWebSocketServer&, LocalWebSocketServer::Socket& socket, const LocalWebSocketServer::Request& request)
            -> asio::awaitable<void> {
            co_await LocalWebSocketServer::accept(socket, request);
            // A long message comes first and a very short one next, so bytes left over from the
            // first would show up in the second.
            for (const std::string& payload : {std::string(64 * 1024, 'a'), std::string("b"), std::string("go on")}) {
                co_await socket.async_write(asio::buffer(payload), asio::use_awaitable);
                // The next one only once the client has handed this one back.
                boost::beast::flat_buffer ack;
                // Keeps both sides in step. Without it the client could have read all three
                // messages before any storage was handed back.
                co_await socket.async_read(ack, asio::use_awaitable);
            }
            co_await socket.async_close(websocket::close_code::normal, asio::use_awaitable);
        });
    KubeWebSocket socket(connect(plainConfig(server), "/api/v1/x"));
    auto next = [&] {
        return clienttest::run([](std::shared_ptr<KubeWebSocket::Inbound> inbound) -> asio::awaitable<std::string> {
            co_return (co_await inbound->next()).value();
        }(socket.inbound()));
    };
    std::string first = next();
    ASSERT_EQ(first, std::string(64 * 1024, 'a'));
    // Has to be taken before the move. A string this long keeps its characters on the heap and
    // moving it passes that block on, so the same address later means the same storage.
    const char* storage = first.data();
    socket.recycle(std::move(first));
    socket.send("ack");
    // The read of "b" may have begun before the storage came back; if so, the one after takes it.
    const std::string second = next();
    EXPECT_EQ(second, "b");
    socket.send("ack");
    const std::string third = next();
    EXPECT_EQ(third, "go on");
    // Accepts either message, because which read gets the storage depends on timing. Such short
    // strings sit at that address only if they were read into the returned block.
    EXPECT_TRUE(second.data() == storage || third.data() == storage);
    // The server closes only after this last acknowledgement; without it the `drain` below would
    // not end.
    socket.send("ack");
    EXPECT_TRUE(drain(socket).empty());
}

// Someone who has no use for the incoming messages must not block the connection, so after
// `abandon` the reading goes on without the bound.
TEST(KubeWebSocket, AbandonedInboundMessagesAreReadAndDropped)
{
    LocalWebSocketServer server(
        [](LocalWebSocketServer& self, LocalWebSocketServer::Socket& socket, const LocalWebSocketServer::Request& request)
            -> asio::awaitable<void> {
            co_await LocalWebSocketServer::accept(socket, request);
            // 64 messages of 256 KiB make 16 MiB. The server can write them all and finish its
            // close only if the client keeps reading to the end.
            for (int i = 0; i < 64; ++i) {
                std::string payload(256 * 1024, 'x');
                co_await socket.async_write(asio::buffer(payload), asio::use_awaitable);
            }
            co_await socket.async_close(websocket::close_code::normal, asio::use_awaitable);
            self.note("all sent");
        });
    KubeWebSocket socket(connect(plainConfig(server), "/api/v1/x"));
    socket.inbound()->abandon();
    EXPECT_THAT(server.waitForNotes(1), ElementsAre("all sent"));
}

// The size limit is enforced while reading, so it reaches the consumer as an error from the queue
// and not as a shortened message.
TEST(KubeWebSocket, AnOversizedMessageFailsTheInboundSide)
{
    LocalWebSocketServer server([](LocalWebSocketServer::Socket& socket, const LocalWebSocketServer::Request& request)
                                    -> asio::awaitable<void> {
        co_await LocalWebSocketServer::accept(socket, request);
        // One byte over the limit, the smallest size that has to fail.
        std::string payload(KubeWebSocket::maximumMessageBytes + 1, 'x');
        // The client may end the connection in the middle of this write, so the error is taken as
        // a value instead of thrown.
        co_await socket.async_write(asio::buffer(payload), asio::as_tuple(asio::use_awaitable));
        boost::beast::flat_buffer buffer;
        co_await socket.async_read(buffer, asio::as_tuple(asio::use_awaitable));
    });
    KubeWebSocket socket(connect(plainConfig(server), "/api/v1/x"));
    try {
        drain(socket);
        FAIL() << "an oversized message was taken";
    } catch (const HttpClientError& error) {
        EXPECT_THAT(error.description(), HasSubstr("failed while reading"));
    }
}

// Against the test API server: TLS, real credentials, the exec subresource's own answers.
class KubeWebSocketServerTest : public streamingtest::ExecPodFixture {
protected:
    // The pod name goes into the path unchecked, which lets a test ask for a pod that does not
    // exist. The command is the same throughout, so a successful call answers "hi" on channel 1.
    KubeWebSocket::RawConnection openExec(const ClientConfiguration& config, const std::string& pod,
                                          std::vector<std::string> protocols)
    {
        return connect(config, "/api/v1/namespaces/default/pods/" + pod + "/exec",
                       {{"command", "echo"}, {"command", "hi"}, {"container", "app"}, {"stdout", "true"}},
                       std::move(protocols));
    }
};

// The socket passes on whatever was negotiated, even nothing, and still works; refusing a missing
// subprotocol is left to the exec session above it.
TEST_F(KubeWebSocketServerTest, TheServersChoiceOfSubprotocolIsReported)
{
    struct Case {
        kubetest::ExecProtocol protocol;
        std::optional<std::string> negotiated;
    };
    const std::vector<Case> cases = {{kubetest::ExecProtocol::v5, "v5.channel.k8s.io"},
                                     {kubetest::ExecProtocol::v4, "v4.channel.k8s.io"},
                                     {kubetest::ExecProtocol::none, std::nullopt}};
    for (const auto& c : cases) {
        server.setExecProtocol(c.protocol);
        auto raw = openExec(config, "web", {"v5.channel.k8s.io", "v4.channel.k8s.io"});
        EXPECT_EQ(raw.negotiatedSubprotocol, c.negotiated);
        KubeWebSocket socket(std::move(raw));
        auto payloads = drain(socket);
        ASSERT_FALSE(payloads.empty());
        // The channel byte is still in front, as this layer does not interpret payloads.
        EXPECT_EQ(payloads[0], "\1hi\n");
    }
}

// A refusal must keep the server's answer readable, since the HTTP status alone does not say which
// object was missing or forbidden.
TEST_F(KubeWebSocketServerTest, ADeclinedUpgradeCarriesTheStatusAndItsBody)
{
    try {
        openExec(config, "missing", {"v5.channel.k8s.io"});
        FAIL() << "upgraded";
    } catch (const WebSocketError& error) {
        EXPECT_EQ(error.kind(), WebSocketError::Kind::upgradeDeclined);
        EXPECT_EQ(error.status(), 404u);
        // The body is expected as whole JSON, so it can be parsed and does not only serve as text
        // for the message.
        auto status = boost::json::parse(error.body()).as_object();
        EXPECT_EQ(status.at("kind"), "Status");
        EXPECT_EQ(status.at("code"), 404);
        EXPECT_THAT(error.description(), StartsWith("WebSocket upgrade declined: HTTP 404: {"));
        // The description quotes the body as raw JSON, so the quotation marks around the pod's
        // name still have their backslashes.
        EXPECT_THAT(error.description(), HasSubstr("\\\"missing\\\" not found"));
    }
    // Works on a copy, so the fixture's configuration keeps its own credentials. The pod exists
    // this time, and the 403 therefore comes from the token's limited rights.
    auto restricted = config;
    restricted.authentication = dorvane::kube::auth::Bearer{server.credentials().restrictedToken};
    try {
        openExec(restricted, "web", {"v5.channel.k8s.io"});
        FAIL() << "upgraded";
    } catch (const WebSocketError& error) {
        EXPECT_EQ(error.status(), 403u);
        EXPECT_EQ(boost::json::parse(error.body()).as_object().at("reason"), "Forbidden");
    }
}

// The identity is proved in the TLS handshake, so the upgrade request itself must carry no
// credentials.
TEST_F(KubeWebSocketServerTest, AClientCertificateAuthenticatesWithoutAnAuthorizationHeader)
{
    auto certified = config;
    certified.authentication =
        dorvane::kube::auth::ClientCertificate{server.credentials().adminCertPem, server.credentials().adminKeyPem};
    // Leaves only the requests made from here on, so that `back()` below is the exec request.
    server.clearRequests();
    KubeWebSocket socket(openExec(certified, "web", {"v5.channel.k8s.io"}));
    EXPECT_EQ(drain(socket).at(0), "\1hi\n");
    auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().headers.count("authorization"), 0u);
    // Shows that the server did take the user from the certificate; a missing header alone would
    // not prove that.
    EXPECT_EQ(requests.back().user, server.credentials().adminUser);
}

// The failure comes before any HTTP exchange, so it is an HttpClientError and not a WebSocketError
// with a status.
TEST_F(KubeWebSocketServerTest, AServerThatIsNotTrustedFailsTheHandshake)
{
    auto untrusted = config;
    // Without this authority the client has nothing to verify the test server's certificate
    // against, although the token is still valid.
    untrusted.certificateAuthorityPem.reset();
    EXPECT_THROW(openExec(untrusted, "web", {"v5.channel.k8s.io"}), HttpClientError);
}

} // namespace
