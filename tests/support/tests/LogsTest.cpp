#include "tests/support/tests/ServerFixture.h"

namespace kubetest::testing {
namespace {

class LogsTest : public ServerFixture {
protected:
    void SetUp() override {
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web","namespace":"default"},
            "spec":{"containers":[{"name":"app","image":"app:1"},{"name":"sidecar","image":"side:1"}]},
            "status":{"phase":"Running"}})").as_object());
        LogScript script;
        script.lines = {"one", "two", "three", "four"};
        script.spacing = std::chrono::seconds(60);
        script.previous = std::vector<std::string>{"before the restart"};
        server.setLogScript("default", "web", "app", script);
    }
    const std::string path = "/api/v1/namespaces/default/pods/web/log";
};

TEST_F(LogsTest, QueryOptionsSelectTheLines) {
    struct Case {
        std::string query;
        std::string body;
    } cases[] = {
        {"container=app", "one\ntwo\nthree\nfour\n"},
        {"container=app&tailLines=2", "three\nfour\n"},
        {"container=app&tailLines=0", ""},
        {"container=app&sinceSeconds=90", "three\nfour\n"},
        {"container=app&limitBytes=6", "one\ntw"},
        {"container=app&previous=true", "before the restart\n"},
        {"container=sidecar", ""},
    };
    for (const auto& c : cases) {
        auto reply = get(path + "?" + c.query, "*/*");
        EXPECT_EQ(reply.status, 200) << c.query << reply.body;
        EXPECT_EQ(reply.body, c.body) << c.query;
        EXPECT_EQ(reply.header("content-type"), "text/plain") << c.query;
    }
}

TEST_F(LogsTest, TimestampsPrefixEachLine) {
    auto reply = get(path + "?container=app&timestamps=true&tailLines=1", "*/*");
    ASSERT_EQ(reply.status, 200);
    // 2026-12-15T04:01:26.123456789Z four
    ASSERT_EQ(reply.body.size(), 31u + 5u) << reply.body;
    EXPECT_EQ(reply.body[10], 'T');
    EXPECT_EQ(reply.body.substr(29), "Z four\n");
}

TEST_F(LogsTest, UnclearOrImpossibleRequestsAreRefused) {
    struct Case {
        std::string query;
        int status;
        std::string message;
    } cases[] = {
        {"", 400, "a container name must be specified for pod web, choose one of: [app sidecar]"},
        {"container=db", 400, "container db is not valid for pod web"},
        {"container=sidecar&previous=true", 400, "previous terminated container \"sidecar\" in pod \"web\" not found"},
        {"container=app&tailLines=-1", 422, ""},
        {"container=app&sinceSeconds=5&sinceTime=2026-01-01T00:00:00Z", 422, ""},
    };
    for (const auto& c : cases) {
        auto reply = get(path + "?" + c.query, "*/*");
        EXPECT_EQ(reply.status, c.status) << c.query;
        auto status = parse(reply.body);
        EXPECT_EQ(status.at("kind"), "Status");
        if (!c.message.empty()) {
            EXPECT_EQ(status.at("message").as_string(), c.message);
        }
    }
    EXPECT_EQ(get("/api/v1/namespaces/default/pods/gone/log", "*/*").status, 404);
}

TEST_F(LogsTest, FollowingPlaysTheScriptThenEnds) {
    LogScript script;
    script.lines = {"start"};
    script.tickLines = 3;
    script.tickEvery = std::chrono::milliseconds(20);
    script.burstLines = 50;
    script.longLineBytes = 200000;
    script.finalPartial = "no newline";
    server.setLogScript("default", "web", "sidecar", script);
    HttpsClient client(server);
    client.send("GET", path + "?container=sidecar&follow=true");
    bool complete = false;
    std::string raw = client.readUntil([&](const std::string& bytes) {
        HttpsClient::chunks(bytes, &complete);
        return complete;
    });
    ASSERT_TRUE(complete);
    std::string body;
    for (const auto& piece : HttpsClient::chunks(raw)) body += piece;
    std::string expected = "start\ntick 1\ntick 2\ntick 3\n";
    for (int i = 1; i <= 50; ++i) expected += "burst " + std::to_string(i) + "\n";
    expected += std::string(200000, 'x') + "\nno newline";
    EXPECT_EQ(body, expected);
}

TEST_F(LogsTest, ARunningContainerKeepsAFollowedStreamOpen) {
    LogScript script;
    script.lines = {"ready"};
    script.keepOpen = true;
    server.setLogScript("default", "web", "sidecar", script);
    HttpsClient client(server);
    client.send("GET", path + "?container=sidecar&follow=true");
    std::string raw = client.readUntil([](const std::string& bytes) { return bytes.find("ready\n") != std::string::npos; });
    bool complete = true;
    HttpsClient::chunks(raw, &complete);
    EXPECT_FALSE(complete);
    EXPECT_FALSE(client.peerClosed());
}

}  // namespace
}  // namespace kubetest::testing
