// Port-forward over SPDY/3.1 at the frame level, through the WebSocket tunnel; kubectl's own use of both
// the tunnel and the plain upgrade is checked in kubectl/KubectlForwardingTest.cpp.
#include "tests/support/spdy/Framer.h"
#include "tests/support/tests/ServerFixture.h"
#include "tests/support/tests/WebSocketTestClient.h"

#include <chrono>
#include <deque>
#include <set>
#include <thread>

namespace kubetest::testing {
namespace {

using spdy::Frame;
using spdy::FrameKind;

const std::string tunnel = "SPDY/3.1+portforward.k8s.io";
const std::string target = "/api/v1/namespaces/default/pods/web/portforward";
const std::string uid = "0b7a1c6e-0000-4000-8000-000000000001";

// The client's end of a tunnelled session: frames out, frames in.
class SpdyClient {
public:
    explicit SpdyClient(const TestApiServer& server) : socket_(server) {}

    WebSocketTestClient::Upgrade connect() { return socket_.connect(target, {tunnel}); }
    void send(const std::string& bytes) { socket_.sendBytes(bytes); }
    spdy::Framer& framer() { return framer_; }
    // The next frame from the server; none once the tunnel ended.
    std::optional<Frame> next() {
        while (frames_.empty()) {
            auto message = socket_.read();
            if (!message) return std::nullopt;
            framer_.feed(*message);
            while (auto frame = framer_.next()) frames_.push_back(std::move(*frame));
        }
        Frame frame = std::move(frames_.front());
        frames_.pop_front();
        return frame;
    }
    // Opens the error stream, then the data stream, of one forwarded connection; both get their SYN_REPLY.
    void openPair(std::uint32_t error, std::uint32_t data, const std::string& port, const std::string& requestId) {
        spdy::Headers headers{{"streamtype", "error"}, {"port", port}};
        if (!requestId.empty()) headers["requestid"] = requestId;
        send(framer_.synStream(error, headers, 0));
        send(framer_.data(error, {}, true));   // the client never writes on its error stream
        headers["streamtype"] = "data";
        send(framer_.synStream(data, headers, 0));
        for (std::uint32_t id : {error, data}) {
            auto reply = next();
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->kind, FrameKind::synReply);
            EXPECT_EQ(reply->streamId, id);
        }
    }
    // What each stream carried until both streams of the pair ended.
    std::map<std::uint32_t, std::string> readToEnd(std::uint32_t error, std::uint32_t data) {
        std::map<std::uint32_t, std::string> out;
        std::set<std::uint32_t> open{error, data};
        while (!open.empty()) {
            auto frame = next();
            if (!frame) break;
            if (frame->kind != FrameKind::data) continue;
            out[frame->streamId] += frame->data;
            if (frame->fin()) open.erase(frame->streamId);
        }
        EXPECT_TRUE(open.empty()) << "both streams end with FIN";
        return out;
    }
    WebSocketTestClient& socket() { return socket_; }

private:
    WebSocketTestClient socket_;
    spdy::Framer framer_;
    std::deque<Frame> frames_;
};

class SpdyPortForwardTest : public ServerFixture {
protected:
    void SetUp() override {
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web","namespace":"default",
            "uid":"0b7a1c6e-0000-4000-8000-000000000001"},"spec":{"containers":[{"name":"app","image":"app:1"}]},
            "status":{"phase":"Running"}})").as_object());
        server.setPortBackend("default", "web", 8080, PortBackend::echo());
    }
};

TEST_F(SpdyPortForwardTest, AStreamPairRelaysToTheBackendAndEndsWithIt) {
    // Clients older than requestID are paired by their consecutive stream ids.
    for (const std::string requestId : {"0", ""}) {
        SpdyClient client(server);
        auto upgrade = client.connect();
        ASSERT_TRUE(upgrade.upgraded) << upgrade.body;
        EXPECT_EQ(upgrade.subprotocol, tunnel);
        client.openPair(1, 3, "8080", requestId);
        client.send(client.framer().data(3, "ping\n", false));
        auto echoed = client.next();
        ASSERT_TRUE(echoed);
        EXPECT_EQ(echoed->streamId, 3u);
        EXPECT_EQ(echoed->data, "ping\n");
        EXPECT_EQ(server.openPortForwards(), 1u);
        // The end of the client's data reaches the echo, which then ends: so do both streams.
        client.send(client.framer().data(3, "last", true));
        auto carried = client.readToEnd(1, 3);
        EXPECT_EQ(carried[3], "last");
        EXPECT_EQ(carried[1], "") << "no error";
        client.socket().close();
        // The next round counts its own forward: this one must be counted ended first.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (server.openPortForwards() != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(server.openPortForwards(), 0u);
    }
}

TEST_F(SpdyPortForwardTest, TwoConnectionsShareTheSession) {
    server.setPortBackend("default", "web", 80, PortBackend::http("hello from web\n"));
    SpdyClient client(server);
    ASSERT_TRUE(client.connect().upgraded);
    client.openPair(1, 3, "8080", "0");
    client.openPair(5, 7, "80", "1");
    client.send(client.framer().data(7, "GET / HTTP/1.1\r\nHost: web\r\n\r\n", false));
    auto answer = client.readToEnd(5, 7);
    EXPECT_NE(answer[7].find("HTTP/1.1 200 OK\r\n"), std::string::npos) << answer[7];
    EXPECT_NE(answer[7].find("\r\n\r\nhello from web\n"), std::string::npos) << answer[7];
    client.send(client.framer().data(3, "still here", true));
    EXPECT_EQ(client.readToEnd(1, 3)[3], "still here");
}

TEST_F(SpdyPortForwardTest, AFailedForwardReportsOnItsErrorStream) {
    struct Case {
        std::string port;
        std::string error;
    } cases[] = {
        {"9999", "error forwarding port 9999 to pod web, uid " + uid +
                     ": failed to connect to localhost:9999 inside namespace of the pod: connection refused"},
        {"http", "error forwarding port http to pod web, uid " + uid + ": invalid port \"http\""},
    };
    for (const auto& c : cases) {
        SpdyClient client(server);
        ASSERT_TRUE(client.connect().upgraded);
        client.openPair(1, 3, c.port, "0");
        auto carried = client.readToEnd(1, 3);
        EXPECT_EQ(carried[1], c.error);
        EXPECT_EQ(carried[3], "");
    }
}

TEST_F(SpdyPortForwardTest, PingsAreAnsweredAndABrokenFrameEndsTheSession) {
    SpdyClient client(server);
    ASSERT_TRUE(client.connect().upgraded);
    client.send(client.framer().ping(1));
    auto pong = client.next();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->kind, FrameKind::ping);
    EXPECT_EQ(pong->value, 1u);
    client.openPair(1, 3, "8080", "0");
    // A SPDY/2 frame: the server says why it ends, then closes the tunnel normally.
    client.send(std::string("\x80\x02\x00\x06\x00\x00\x00\x04\x00\x00\x00\x03", 12));
    std::optional<Frame> away;
    while (auto frame = client.next())
        if (frame->kind == FrameKind::goAway) away = frame;
    ASSERT_TRUE(away);
    EXPECT_EQ(away->status, 1u) << "PROTOCOL_ERROR";
    EXPECT_EQ(away->streamId, 3u) << "the last stream it accepted";
    EXPECT_EQ(client.socket().closeCode(), 1000);
}

TEST_F(SpdyPortForwardTest, TheKillSwitchDropsSpdySessions) {
    SpdyClient client(server);
    ASSERT_TRUE(client.connect().upgraded);
    client.openPair(1, 3, "8080", "0");
    EXPECT_EQ(server.killPortForwards(), 1u);
    EXPECT_FALSE(client.next());
    EXPECT_FALSE(client.socket().closeCode()) << "an abrupt drop, not a close handshake";
}

TEST_F(SpdyPortForwardTest, UnservedProtocolsAreDeclined) {
    {
        HttpsClient https(server);
        auto reply = https.request("POST", target, {},
                                   {{"Connection", "Upgrade"}, {"Upgrade", "SPDY/3.1"},
                                    {"X-Stream-Protocol-Version", "v4.channel.k8s.io"}});
        EXPECT_EQ(reply.status, 403) << reply.body;
        EXPECT_EQ(parse(reply.body).at("message"),
                  "unable to upgrade: unable to negotiate protocol: client supports [v4.channel.k8s.io], server accepts "
                  "[portforward.k8s.io]");
    }
    // Declined, the tunnel is refused as an API server from before it refuses it: kubectl then falls back.
    server.setPortForwardTunnel(false);
    WebSocketTestClient client(server);
    auto upgrade = client.connect(target, {tunnel});
    EXPECT_FALSE(upgrade.upgraded);
    EXPECT_EQ(upgrade.status, 400);
    EXPECT_EQ(parse(upgrade.body).at("kind"), "Status");
}

}  // namespace
}  // namespace kubetest::testing
