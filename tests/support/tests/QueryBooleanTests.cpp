#include "tests/support/QueryBoolean.h"
#include "tests/support/tests/ServerFixture.h"
#include "tests/support/tests/WebSocketTestClient.h"

#include <optional>
#include <thread>

namespace kubetest::testing {
namespace {

// A parameter's spellings and what the API server's query conversion makes of each.
struct Spelling {
    std::optional<std::string> value;   // none: the parameter is absent
    bool meant;
};

const Spelling spellings[] = {
    {std::nullopt, false}, {"0", false},    {"false", false}, {"False", false}, {"FALSE", false},
    {"fAlSe", false},      {"1", true},     {"true", true},   {"True", true},   {"TRUE", true},
    {"", true},            {"yes", true},   {"2", true},      {"no", true},
};

std::string with(const std::string& name, const Spelling& spelling) {
    return spelling.value ? name + "=" + *spelling.value : std::string();
}

std::string shown(const Spelling& spelling) { return spelling.value ? "\"" + *spelling.value + "\"" : "absent"; }

TEST(QueryBooleanTest, OnlyZeroAndFalseInAnyCaseMeanFalseAndTheFirstValueCounts) {
    for (const auto& spelling : spellings)
        EXPECT_EQ(queryBoolean("a=1&" + with("watch", spelling) + "&b=0", "watch"), spelling.meant) << shown(spelling);
    EXPECT_FALSE(queryBoolean("watch=false&watch=true", "watch"));
    EXPECT_TRUE(queryBoolean("watch&limit=5", "watch")) << "a name without \"=\" has the empty value";
    EXPECT_FALSE(queryBoolean("watch%3D1", "watch")) << "an encoded \"=\" is part of the name";
    EXPECT_TRUE(queryBoolean("w%61tch=F", "watch"));
}

class QueryFlagTest : public ServerFixture {
protected:
    void SetUp() override {
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web","namespace":"default"},
            "spec":{"containers":[{"name":"app","image":"app:1"}]},"status":{"phase":"Running"}})").as_object());
        LogScript script;
        script.lines = {"now"};
        script.previous = std::vector<std::string>{"before"};
        server.setLogScript("default", "web", "app", script);
    }
    // The head of a streamed answer: chunked for a watch or a followed log, a length for a whole body.
    std::string head(const std::string& target) {
        HttpsClient client(server);
        client.send("GET", target, {{"Accept", "application/json"}});
        return client.readUntil([](const std::string& raw) { return raw.find("\r\n\r\n") != std::string::npos; });
    }
    static bool chunked(const std::string& head) { return head.find("Transfer-Encoding: chunked") != std::string::npos; }
    static std::string status(const std::map<int, std::string>& channels) {
        auto found = channels.find(3);
        return found == channels.end() ? "" : std::string(boost::json::parse(found->second).at("status").as_string());
    }
};

TEST_F(QueryFlagTest, WatchOpensAWatchForEverySpellingButFalseOnes) {
    for (const auto& spelling : spellings) {
        auto got = head("/api/v1/namespaces/default/pods?timeoutSeconds=1&" + with("watch", spelling));
        ASSERT_NE(got.find("200 OK"), std::string::npos) << shown(spelling) << got;
        EXPECT_EQ(chunked(got), spelling.meant) << shown(spelling);
    }
}

TEST_F(QueryFlagTest, FaultsScopedToWatchesReadWatchTheSameWay) {
    Fault fault = Fault::withStatus(503, "{}");
    fault.scope = FaultScope::watch;
    server.setFault("/api/v1/pods", fault);
    for (const auto& spelling : spellings) {
        auto reply = get("/api/v1/pods?timeoutSeconds=1&" + with("watch", spelling));
        EXPECT_EQ(reply.status == 503, spelling.meant) << shown(spelling);
    }
}

TEST_F(QueryFlagTest, AllowWatchBookmarksSendsBookmarksForEverySpellingButFalseOnes) {
    server.setBookmarkInterval(std::chrono::milliseconds(50));
    for (const auto& spelling : spellings) {
        HttpsClient client(server);
        client.send("GET", "/api/v1/namespaces/default/pods?watch=1&resourceVersion=" +
                               std::to_string(server.resourceVersion()) + "&" + with("allowWatchBookmarks", spelling),
                    {{"Accept", "application/json"}});
        client.readUntil([](const std::string& raw) { return raw.find("\r\n\r\n") != std::string::npos; });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        server.modify({{"", "pods"}, "default", "web"}, [](boost::json::object& pod) {
            pod["metadata"].as_object()["labels"] = boost::json::object{{"seen", "yes"}};
        });
        auto chunks = HttpsClient::chunks(client.readUntil([](const std::string& raw) { return !HttpsClient::chunks(raw).empty(); }));
        ASSERT_FALSE(chunks.empty()) << shown(spelling);
        auto first = boost::json::parse(chunks.front()).as_object();
        EXPECT_EQ(first.at("type") == "BOOKMARK", spelling.meant) << shown(spelling);
    }
}

TEST_F(QueryFlagTest, LogFlagsFollowTimestampsAndPreviousReadEverySpelling) {
    const std::string log = "/api/v1/namespaces/default/pods/web/log?";
    for (const auto& spelling : spellings) {
        EXPECT_EQ(chunked(head(log + with("follow", spelling))), spelling.meant) << "follow " << shown(spelling);
        auto stamped = get(log + with("timestamps", spelling), "*/*");
        EXPECT_EQ(stamped.body != "now\n", spelling.meant) << "timestamps " << shown(spelling) << stamped.body;
        auto previous = get(log + with("previous", spelling), "*/*");
        EXPECT_EQ(previous.body, spelling.meant ? "before\n" : "now\n") << "previous " << shown(spelling);
    }
}

TEST_F(QueryFlagTest, ExecStreamsReadEverySpelling) {
    const std::string exec = "/api/v1/namespaces/default/pods/web/exec?command=echo&command=hi&";
    for (const char* stream : {"stdin", "stdout", "stderr"}) {
        for (const auto& spelling : spellings) {
            WebSocketTestClient client(server);
            auto upgrade = client.connect(exec + with(stream, spelling), {"v5.channel.k8s.io"});
            EXPECT_EQ(upgrade.upgraded, spelling.meant) << stream << " " << shown(spelling) << upgrade.body;
            if (!upgrade.upgraded)
                EXPECT_NE(upgrade.body.find("you must specify at least 1 of stdin, stdout, stderr"), std::string::npos);
            else
                EXPECT_EQ(status(client.readAll()), "Success") << stream << " " << shown(spelling);
        }
    }
}

TEST_F(QueryFlagTest, ForceTakesConflictingFieldsForEverySpellingButFalseOnes) {
    int index = 0;
    for (const auto& spelling : spellings) {
        std::string name = "cm-" + std::to_string(index++);
        auto apply = [&](const std::string& manager, const std::string& value, const std::string& extra) {
            return call("PATCH", "/api/v1/namespaces/default/configmaps/" + name + "?fieldManager=" + manager + "&" + extra,
                        R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":")" + name +
                            R"("},"data":{"key":")" + value + R"("}})",
                        {{"Content-Type", "application/apply-patch+yaml"}});
        };
        ASSERT_EQ(apply("first", "1", "").status, 201);
        auto second = apply("second", "2", with("force", spelling));
        EXPECT_EQ(second.status, spelling.meant ? 200 : 409) << shown(spelling) << second.body;
    }
}

}  // namespace
}  // namespace kubetest::testing
