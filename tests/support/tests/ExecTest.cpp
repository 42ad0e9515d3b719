/*
 * Runs commands in seeded pods through the exec endpoint of the test API server and checks what
 * comes back over WebSocket. The fixture seeds its pods first, then each test builds a target with
 * exec(), connects with a list of offered subprotocols and reads frames whose first byte names a
 * channel. Channel 0 carries input, 1 output, 2 errors, 3 the final status and 4 terminal resizes.
 * Output is compared as text, while status() parses channel 3 as JSON to tell success, exit codes
 * and start failures apart. Refused upgrades are judged by their HTTP answer instead.
 */
#include "tests/support/tests/ServerFixture.h"
#include "tests/support/tests/WebSocketTestClient.h"

namespace kubetest::testing {
namespace {

const std::string v5 = "v5.channel.k8s.io";

// Seeds two running pods before each test: web has one container and an environment variable,
// while pair has two containers, so a request that names none is ambiguous.
class ExecTest : public ServerFixture {
protected:
    void SetUp() override {
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web","namespace":"default"},
            "spec":{"containers":[{"name":"app","image":"app:1","env":[{"name":"GREETING","value":"hello there"}]}]},
            "status":{"phase":"Running"}})").as_object());
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"pair","namespace":"default"},
            "spec":{"containers":[{"name":"app","image":"app:1"},{"name":"sidecar","image":"side:1"}]},
            "status":{"phase":"Running"}})").as_object());
    }
    // Builds the exec request target, with one command parameter for each word so that the server
    // receives the argument list unchanged. For web, {"echo", "a b"} and "stdout=true" the query
    // becomes command=echo&command=a%20b&stdout=true. The pod name and flags are appended as they
    // stand, so callers must pass them already fit for a URL. An empty command list leaves just
    // the flags.
    static std::string exec(const std::string& pod, const std::vector<std::string>& command, const std::string& flags) {
        std::string target = "/api/v1/namespaces/default/pods/" + pod + "/exec?";
        for (const auto& word : command) {
            std::string encoded;
            for (char c : word) {
                // The cast matters because std::isalnum is undefined for negative values, which a
                // plain char can hold for non-ASCII bytes.
                if (std::isalnum(static_cast<unsigned char>(c))) encoded += c;
                else {
                    // Four characters hold the percent sign, two hex digits and the terminating
                    // NUL.
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
                    encoded += hex;
                }
            }
            target += "command=" + encoded + "&";
        }
        return target + flags;
    }
    // Parses the status object from channel 3. at() throws when that channel never arrived, so a
    // missing status fails the test instead of passing as an empty one.
    static boost::json::object status(const std::map<int, std::string>& channels) {
        return boost::json::parse(channels.at(3)).as_object();
    }
};

// A command the shell can't find only writes to the error channel and the script goes on: the
// fourth case still reaches exit 3. AnUnknownProgramFailsToStart covers the same name run without
// a shell.
TEST_F(ExecTest, OneShotCommandsReportTheirOutputAndExitStatus) {
    struct Case {
        std::vector<std::string> command;
        std::string out, err;
        int exitCode;
    } cases[] = {
        {{"echo", "hello", "world"}, "hello world\n", "", 0},
        {{"printenv", "GREETING"}, "hello there\n", "", 0},
        {{"printenv", "MISSING"}, "", "", 1},
        {{"sh", "-c", "echo out; nosuch; exit 3"}, "out\n", "sh: nosuch: not found\n", 3},
        {{"/bin/sh", "-c", "echo $GREETING"}, "hello there\n", "", 0},
    };
    for (const auto& c : cases) {
        WebSocketTestClient client(server);
        // Both versions are offered, and the server is expected to pick v5.
        auto upgrade = client.connect(exec("web", c.command, "container=app&stdout=true&stderr=true"), {v5, v4});
        ASSERT_TRUE(upgrade.upgraded) << upgrade.status << " " << upgrade.body;
        EXPECT_EQ(upgrade.subprotocol, v5);
        auto channels = client.readAll();
        // operator[] inserts an empty string for a channel that sent nothing, so an expected empty
        // output matches whether or not a frame came.
        EXPECT_EQ(channels[1], c.out) << c.command.back();
        EXPECT_EQ(channels[2], c.err) << c.command.back();
        auto s = status(channels);
        if (c.exitCode == 0) {
            EXPECT_EQ(s.at("status"), "Success");
        } else {
            EXPECT_EQ(s.at("status"), "Failure");
            EXPECT_EQ(s.at("reason"), "NonZeroExitCode");
            // The exit code travels as text inside the first cause, so exit 3 must appear as the
            // string "3".
            const auto& cause = s.at("details").at("causes").at(0);
            EXPECT_EQ(cause.at("reason"), "ExitCode");
            EXPECT_EQ(cause.at("message").as_string(), std::to_string(c.exitCode));
        }
        EXPECT_EQ(client.closeCode(), 1000);
    }
}

// Checks that the simulated shell builds its file system and process list from the pod's own spec
// and the objects it mounts.
TEST_F(ExecTest, TheShellSeesTheContainersFilesAndItsConfigMapAndSecretMounts) {
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"settings","namespace":"default"},
        "data":{"LOG_LEVEL":"info","app.conf":"listen 8080\n"}})").as_object());
    // Secret data is base64 in the API object, while the cat cases below expect the decoded
    // s3cr3t, which has no newline at its end.
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Secret","metadata":{"name":"db","namespace":"default"},
        "data":{"password":"czNjcjN0"}})").as_object());
    // The items list both selects and renames: app.conf appears as server.conf and LOG_LEVEL does
    // not appear, which is why ls in /etc/app prints a single name. The creds mount path ends in a
    // slash, yet its file must still be found at /run/creds/password.
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"mounted","namespace":"default"},
        "spec":{"containers":[{"name":"app","image":"app:1","command":["/app/server","--port=8080"],
          "volumeMounts":[{"name":"config","mountPath":"/etc/app"},{"name":"creds","mountPath":"/run/creds/"}]}],
          "volumes":[{"name":"config","configMap":{"name":"settings","items":[{"key":"app.conf","path":"server.conf"}]}},
                     {"name":"creds","secret":{"secretName":"db"}}]},
        "status":{"phase":"Running","podIP":"10.244.1.9"}})").as_object());
    // The scripts cover relative paths, cd and error texts. In the third, "s3cr3t/" is the secret
    // directly followed by the output of pwd. In the ps case, process 1 shows the container's
    // command with its arguments.
    struct Case {
        std::string script, out, err;
    } cases[] = {
        {"pwd; cd /etc/app; pwd; ls", "/\n/etc/app\nserver.conf\n", ""},
        {"cat /etc/app/server.conf /run/creds/password", "listen 8080\ns3cr3t", ""},
        {"cd /run; cat creds/password; cd ..; pwd", "s3cr3t/\n", ""},
        {"cat /etc/hostname; ls /run/creds", "mounted\npassword\n", ""},
        {"cd /nowhere; ls /nowhere", "", "sh: cd: can't cd to /nowhere: No such file or directory\nls: /nowhere: No such file or directory\n"},
        {"ps", "PID   USER     TIME  COMMAND\n    1 root      0:00 /app/server --port=8080\n    7 root      0:00 sh\n   13 root      0:00 ps\n", ""},
        {"id; uname", "uid=0(root) gid=0(root) groups=0(root),10(wheel)\nLinux\n", ""},
    };
    for (const auto& c : cases) {
        WebSocketTestClient client(server);
        ASSERT_TRUE(client.connect(exec("mounted", {"sh", "-c", c.script}, "stdout=true&stderr=true"), {v5}).upgraded);
        auto channels = client.readAll();
        EXPECT_EQ(channels[1], c.out) << c.script;
        EXPECT_EQ(channels[2], c.err) << c.script;
    }
    WebSocketTestClient hosts(server);
    ASSERT_TRUE(hosts.connect(exec("mounted", {"cat", "/etc/hosts"}, "stdout=true"), {v5}).upgraded);
    // The leading newline in the pattern ties the address to the start of a line.
    EXPECT_NE(hosts.readAll()[1].find("\n10.244.1.9\tmounted\n"), std::string::npos);
}

TEST_F(ExecTest, CatCopiesStandardInputUntilTheV5CloseSignal) {
    WebSocketTestClient client(server);
    ASSERT_TRUE(client.connect(exec("web", {"cat"}, "stdin=true&stdout=true&stderr=true"), {v5}).upgraded);
    client.send(0, "first\n");
    auto echoed = client.read();
    ASSERT_TRUE(echoed);
    // The literal is split because a hex escape takes every hex digit after it: "\x01first" would
    // read the f as part of the escape.
    EXPECT_EQ(*echoed, std::string("\x01") + "first\n");
    client.send(0, "second");
    // In v5, a 0xFF byte followed by a channel number closes that channel, here standard input.
    // The brace form keeps both bytes, while a string literal would end at the NUL.
    client.sendBytes(std::string{'\xff', '\x00'});
    auto channels = client.readAll();
    // Just "second" is left, since read() above already consumed the echo of the first line.
    EXPECT_EQ(channels[1], "second");
    EXPECT_EQ(status(channels).at("status"), "Success");
}

TEST_F(ExecTest, CatOfAFileStreamsItWholeWithoutStandardInput) {
    // The odd 5 bytes beyond 3 MiB keep the size from being a multiple of a round buffer size, so
    // a lost tail would show.
    const std::uint64_t size = 3 * 1024 * 1024 + 5;
    server.setPodFile("default", "web", "/var/log/big.log", size);
    WebSocketTestClient client(server);
    ASSERT_TRUE(client.connect(exec("web", {"cat", "/var/log/big.log"}, "container=app&stdout=true&stderr=true"), {v5})
                    .upgraded);
    auto channels = client.readAll();
    // This must be an ASSERT, because back() and the index below need a body that is not empty.
    ASSERT_EQ(channels[1].size(), size);
    // The last byte has index 3145732, which leaves 4 when divided by 64, so it must equal byte 4
    // of the repeating pattern.
    EXPECT_EQ(channels[1].back(), channels[1][(size - 1) % 64]) << "the pattern runs on to the end";
    EXPECT_EQ(status(channels).at("status"), "Success");

    WebSocketTestClient missing(server);
    ASSERT_TRUE(missing.connect(exec("pair", {"cat", "/var/log/big.log"}, "container=app&stdout=true&stderr=true"), {v5})
                    .upgraded);
    auto other = missing.readAll();
    EXPECT_EQ(other[2], "cat: /var/log/big.log: No such file or directory\n") << "files belong to one pod";
    EXPECT_EQ(status(other).at("status"), "Failure");
}

// Drives one shell session step by step. Each input waits for the screen text that proves the
// previous one was handled.
TEST_F(ExecTest, InteractiveTerminalEchoesPromptsAndFollowsResizes) {
    WebSocketTestClient client(server);
    auto target = exec("web", {"/bin/sh", "-c", "command -v bash >/dev/null 2>&1 && exec bash || exec sh"},
                       "container=app&stdin=true&stdout=true&stderr=false&tty=true");
    ASSERT_TRUE(client.connect(target, {v5, v4}).upgraded);
    std::string screen;
    // Collects channel 1 without its channel byte until the wanted text appears, and returns false
    // if the connection yields no more messages. It searches the whole screen so far, so wait for
    // text that earlier output can't already contain.
    auto readUntil = [&](const std::string& wanted) {
        while (screen.find(wanted) == std::string::npos) {
            auto message = client.read();
            if (!message) return false;
            if (!message->empty() && (*message)[0] == 1) screen += message->substr(1);
        }
        return true;
    };
    ASSERT_TRUE(readUntil("$ "));
    client.send(4, R"({"Width":120,"Height":34})");
    client.send(0, "echo hi\r");
    // The echoed command also ends in "hi\r\n", but only the command's own output is followed by a
    // new prompt, so this can't match too early.
    ASSERT_TRUE(readUntil("hi\r\n$ "));
    EXPECT_NE(screen.find("echo hi\r\n"), std::string::npos) << "typed text is echoed";
    client.send(0, "stty size\r");
    // stty prints rows before columns, so width 120 and height 34 come back as "34 120".
    ASSERT_TRUE(readUntil("34 120\r\n"));
    client.send(0, "exit 7\r");
    auto rest = client.readAll();
    EXPECT_EQ(status(rest).at("details").at("causes").at(0).at("message"), "7");
}

TEST_F(ExecTest, TheProtocolSwitchDecidesWhatIsNegotiated) {
    // With the server held to v4, a client offering both gets v4, and one offering v5 alone is
    // turned away with 400.
    server.setExecProtocol(ExecProtocol::v4);
    {
        WebSocketTestClient client(server);
        auto upgrade = client.connect(exec("web", {"echo", "x"}, "stdout=true"), {v5, v4});
        ASSERT_TRUE(upgrade.upgraded);
        EXPECT_EQ(upgrade.subprotocol, v4);
        EXPECT_EQ(status(client.readAll()).at("status"), "Success");
    }
    {
        WebSocketTestClient client(server);
        auto upgrade = client.connect(exec("web", {"echo", "x"}, "stdout=true"), {v5});
        EXPECT_FALSE(upgrade.upgraded);
        EXPECT_EQ(upgrade.status, 400);
    }
    server.setExecProtocol(ExecProtocol::none);
    WebSocketTestClient client(server);
    auto upgrade = client.connect(exec("web", {"echo", "x"}, "stdout=true"), {v5, v4});
    ASSERT_TRUE(upgrade.upgraded);
    EXPECT_EQ(upgrade.subprotocol, "");
    auto channels = client.readAll();
    EXPECT_EQ(channels[1], "x\n");
    // count() is used because operator[] would create the very entry whose absence is checked.
    EXPECT_FALSE(channels.count(3)) << "no status channel without a versioned protocol";
}

TEST_F(ExecTest, DeclinedUpgradesAnswerAStatus) {
    // An empty message means that the text is not compared, as in the 403 case.
    struct Case {
        std::string target;
        std::string token;
        int status;
        std::string message;
    } cases[] = {
        {exec("gone", {"sh"}, "stdout=true"), "", 404, "pods \"gone\" not found"},
        {exec("pair", {"sh"}, "stdout=true"), "", 400,
         "a container name must be specified for pod pair, choose one of: [app sidecar]"},
        {exec("web", {"sh"}, "container=db&stdout=true"), "", 400, "container db is not valid for pod web"},
        {exec("web", {}, "stdout=true"), "", 400, "you must specify at least one command for the container"},
        {exec("web", {"sh"}, "stdout=true"), server.credentials().restrictedToken, 403, ""},
    };
    for (const auto& c : cases) {
        WebSocketTestClient client(server, c.token);
        auto upgrade = client.connect(c.target, {v5});
        EXPECT_FALSE(upgrade.upgraded) << c.target;
        EXPECT_EQ(upgrade.status, c.status) << c.target;
        auto body = parse(upgrade.body);
        EXPECT_EQ(body.at("kind"), "Status");
        // The code in the Status body must agree with the HTTP status line.
        EXPECT_EQ(body.at("code"), c.status);
        if (!c.message.empty()) {
            EXPECT_EQ(body.at("message").as_string(), c.message);
        }
    }
}

TEST_F(ExecTest, AnUnknownProgramFailsToStart) {
    WebSocketTestClient client(server);
    // The upgrade itself succeeds, since the failure to start is reported later on the status
    // channel, with InternalError rather than NonZeroExitCode.
    ASSERT_TRUE(client.connect(exec("web", {"nosuch"}, "stdout=true&stderr=true"), {v5}).upgraded);
    auto s = status(client.readAll());
    EXPECT_EQ(s.at("status"), "Failure");
    EXPECT_EQ(s.at("reason"), "InternalError");
    EXPECT_NE(std::string(s.at("message").as_string()).find("executable file not found in $PATH"), std::string::npos);
}

}  // namespace
}  // namespace kubetest::testing
