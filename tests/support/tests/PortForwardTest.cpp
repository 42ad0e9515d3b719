#include "tests/support/CertificateAuthority.h"
#include "tests/support/tests/ServerFixture.h"
#include "tests/support/tests/WebSocketTestClient.h"

#include <map>
#include <string>

namespace kubetest::testing {
namespace {

std::string prefix(std::uint16_t port) { return std::string{static_cast<char>(port & 0xff), static_cast<char>(port >> 8)}; }

class PortForwardTest : public ServerFixture {
protected:
    void SetUp() override {
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web","namespace":"default",
            "uid":"0b7a1c6e-0000-4000-8000-000000000001"},"spec":{"containers":[{"name":"app","image":"app:1"}]},
            "status":{"phase":"Running"}})").as_object());
    }
    static std::string forward(const std::string& ports) { return "/api/v1/namespaces/default/pods/web/portforward?ports=" + ports; }
};

TEST_F(PortForwardTest, EachChannelOpensWithThePortAndDataIsRelayedToTheEchoBackend) {
    server.setPortBackend("default", "web", 8080, PortBackend::echo());
    WebSocketTestClient client(server);
    auto upgrade = client.connect(forward("8080"), {v4});
    ASSERT_TRUE(upgrade.upgraded) << upgrade.body;
    EXPECT_EQ(upgrade.subprotocol, v4);
    EXPECT_EQ(client.read(), std::string(1, '\0') + prefix(8080));
    EXPECT_EQ(client.read(), std::string(1, '\1') + prefix(8080));
    client.send(0, "ping\n");
    EXPECT_EQ(client.read(), std::string(1, '\0') + "ping\n");
    EXPECT_EQ(server.openPortForwards(), 1u);
    client.close();
}

TEST_F(PortForwardTest, AnHttpBackendAnswersThroughTheTunnelAndTheForwardEndsWithIt) {
    server.setPortBackend("default", "web", 80, PortBackend::http("hello from web\n"));
    WebSocketTestClient client(server);
    ASSERT_TRUE(client.connect(forward("80"), {v4}).upgraded);
    client.send(0, "GET / HTTP/1.1\r\nHost: web\r\n\r\n");
    auto channels = client.readAll();
    EXPECT_EQ(channels[0].substr(0, 2), prefix(80));
    EXPECT_NE(channels[0].find("HTTP/1.1 200 OK\r\n"), std::string::npos);
    EXPECT_NE(channels[0].find("\r\n\r\nhello from web\n"), std::string::npos);
    EXPECT_EQ(channels[1], prefix(80));
    EXPECT_EQ(client.closeCode(), 1000);
}

TEST_F(PortForwardTest, AnUnknownPortGetsErrorTextOnItsErrorChannel) {
    WebSocketTestClient client(server);
    ASSERT_TRUE(client.connect(forward("9999"), {v4}).upgraded);
    auto channels = client.readAll();
    EXPECT_EQ(channels[0], prefix(9999));
    ASSERT_GE(channels[1].size(), 2u);
    EXPECT_EQ(channels[1].substr(0, 2), prefix(9999));
    EXPECT_EQ(channels[1].substr(2).rfind("error forwarding port 9999 to pod web, uid 0b7a1c6e-0000-4000-8000-000000000001: ", 0), 0u)
        << channels[1];
}

TEST_F(PortForwardTest, TwoPortsUseChannelPairs) {
    server.setPortBackend("default", "web", 8080, PortBackend::echo());
    server.setPortBackend("default", "web", 8081, PortBackend::echo());
    WebSocketTestClient client(server);
    ASSERT_TRUE(client.connect(forward("8080,8081"), {v4}).upgraded);
    for (int i = 0; i < 4; ++i) client.read();
    client.send(2, "second");
    EXPECT_EQ(client.read(), std::string(1, '\2') + "second");
    client.close();
}

// Each port's bytes cross to its backend and back on another thread: in order, each on its own
// channel, however the chunks are cut.
TEST_F(PortForwardTest, LongStreamsOnTwoPortsEchoInOrderOnTheirOwnChannels) {
    server.setPortBackend("default", "web", 8080, PortBackend::echo());
    server.setPortBackend("default", "web", 8081, PortBackend::echo());
    WebSocketTestClient client(server);
    ASSERT_TRUE(client.connect(forward("8080,8081"), {v4}).upgraded);
    for (int i = 0; i < 4; ++i) client.read();
    std::map<int, std::string> sent, echoed;
    for (int round = 0; round < 48; ++round) {
        for (int channel : {0, 2}) {
            std::string chunk(48 * 1024 + round, '\0');
            for (std::size_t i = 0; i < chunk.size(); ++i)
                chunk[i] = static_cast<char>((std::size_t(round) * 31 + std::size_t(channel) * 7 + i) & 0xff);
            client.send(static_cast<unsigned char>(channel), chunk);
            sent[channel] += chunk;
        }
        while (echoed[0].size() < sent[0].size() || echoed[2].size() < sent[2].size()) {
            auto message = client.read();
            ASSERT_TRUE(message && !message->empty());
            echoed[static_cast<unsigned char>((*message)[0])] += message->substr(1);
        }
    }
    EXPECT_EQ(echoed.size(), 2u) << "bytes came back on a channel they were not sent on";
    EXPECT_TRUE(echoed[0] == sent[0]);
    EXPECT_TRUE(echoed[2] == sent[2]);
    client.close();
}

TEST_F(PortForwardTest, TheKillSwitchDropsRunningForwards) {
    server.setPortBackend("default", "web", 8080, PortBackend::echo());
    WebSocketTestClient client(server);
    ASSERT_TRUE(client.connect(forward("8080"), {v4}).upgraded);
    client.read();
    client.read();
    EXPECT_EQ(server.killPortForwards(), 1u);
    EXPECT_FALSE(client.read());
    EXPECT_FALSE(client.closeCode()) << "an abrupt drop, not a close handshake";
}

TEST_F(PortForwardTest, ATlsBackendPresentsItsChain) {
    CertificateAuthority authority("backend-ca");
    auto leaf = authority.issueServer({"web.default.svc"}, {});
    server.setPortBackend("default", "web", 443, PortBackend::tls(leaf.certPem + authority.certPem(), leaf.keyPem));
    WebSocketTestClient client(server);
    ASSERT_TRUE(client.connect(forward("443"), {v4}).upgraded);
    client.read();
    client.read();
    // A ClientHello-looking record is enough for the server to answer with its handshake.
    const unsigned char hello[] = {0x16, 0x03, 0x01, 0x00, 0x04, 0x01, 0x00, 0x00, 0x00};
    client.send(0, std::string(reinterpret_cast<const char*>(hello), sizeof hello));
    auto answer = client.read();
    ASSERT_TRUE(answer);
    ASSERT_GE(answer->size(), 2u);
    EXPECT_EQ((*answer)[0], '\0');
    EXPECT_EQ(static_cast<unsigned char>((*answer)[1]), 0x15) << "a TLS alert record from the backend";
}

TEST_F(PortForwardTest, BadRequestsAreDeclined) {
    struct Case {
        std::string target;
        std::vector<std::string> protocols;
        int status;
    } cases[] = {
        {"/api/v1/namespaces/default/pods/web/portforward", {v4}, 400},
        {forward("0"), {v4}, 400},
        {"/api/v1/namespaces/default/pods/gone/portforward?ports=80", {v4}, 404},
    };
    for (const auto& c : cases) {
        WebSocketTestClient client(server);
        auto upgrade = client.connect(c.target, c.protocols);
        EXPECT_FALSE(upgrade.upgraded) << c.target;
        EXPECT_EQ(upgrade.status, c.status) << c.target;
        EXPECT_EQ(parse(upgrade.body).at("kind"), "Status") << c.target;
    }
}

}  // namespace
}  // namespace kubetest::testing
