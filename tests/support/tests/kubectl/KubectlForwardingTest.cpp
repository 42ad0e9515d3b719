// kubectl reaching pod ports through the in-process server: port-forward as kubectl 1.32 speaks it (first
// SPDY/3.1 tunnelled in a WebSocket, subprotocol SPDY/3.1+portforward.k8s.io; when the server declines
// that, a plain `Upgrade: SPDY/3.1`), and the Service proxy. Skipped when the machine has no kubectl.
#include "tests/support/TestApiServer.h"
#include "tests/support/tests/ChildProcess.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kubetest::testing {
namespace {

// Seeds an in-process API server with one running pod, lets a real kubectl child forward a local
// port to it, and compares the bytes and messages that come out with fixed expectations. The
// fixture writes a kubeconfig, startForward launches the child and reads the chosen port from its
// output, and LocalConnection talks to that port. The server's request log then shows which
// upgrade kubectl used. Pod, backends and tunnel setting are in place before the child starts, and
// the child is stopped before its directory is removed.
const char* const kubectl = "/usr/bin/kubectl";

// A blocking loopback connection to kubectl's local port; reads give up after a generous while.
class LocalConnection {
public:
    explicit LocalConnection(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        // A recv that waits 60 seconds fails, and read() treats that like a closed peer, so a
        // stalled forward cannot hang the test.
        timeval limit{60, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~LocalConnection() { ::close(fd_); }
    // The destructor closes fd_, so a copy would close the same descriptor twice.
    LocalConnection(const LocalConnection&) = delete;
    LocalConnection& operator=(const LocalConnection&) = delete;

    bool connected() const { return connected_; }
    // MSG_NOSIGNAL turns a write to a closed peer into a failed expectation; without it SIGPIPE
    // would end the test process.
    void send(const std::string& bytes) { EXPECT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }
    // Closes the sending half, so kubectl sees end of input while read() can still collect the
    // rest of the echo.
    void finishSending() { ::shutdown(fd_, SHUT_WR); }
    // Reads until `size` bytes came or the peer closed.
    std::string read(std::size_t size) {
        std::string out;
        char buffer[64 * 1024];
        // The result may be longer than `size`, since one recv takes up to 64 KiB; comparing it
        // with an exact string therefore catches surplus bytes too.
        while (out.size() < size) {
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }

private:
    int fd_;
    bool connected_ = false;
};

struct Result {
    int code;
    std::string text;
};

class KubectlForwardingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kubectl, X_OK) != 0) GTEST_SKIP() << "kubectl is not installed at " << kubectl << "; skipping the kubectl checks";
        // Process id and test name keep runs side by side from sharing a directory. After a skip
        // dir_ stays empty, which TearDown checks.
        dir_ = std::filesystem::temp_directory_path() / ("kubetest-portforward-" + std::to_string(getpid()) + "-" +
                                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        kubeconfig_ = dir_ / "config";
        server.writeKubeconfig(kubeconfig_);
        // Later expectations quote this pod: its uid in the forwarding error, its IP in the
        // proxy's dial error, and its label in the Service selector.
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web","namespace":"default",
            "uid":"0b7a1c6e-0000-4000-8000-000000000001","labels":{"app":"web"}},
            "spec":{"nodeName":"node-a","containers":[{"name":"app","image":"app:1"}]},
            "status":{"phase":"Running","podIP":"10.244.0.9","conditions":[{"type":"Ready","status":"True"}]}})")
                        .as_object());
        server.setPortBackend("default", "web", 8080, PortBackend::echo());
    }
    void TearDown() override {
        if (forward_) forward_->stop(SIGTERM);
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }

    // Starts `kubectl port-forward pod/web :<remote>` and returns the local port it listens on.
    std::optional<std::uint16_t> startForward(const std::string& remote, std::map<std::string, std::string> environment = {}) {
        // Set last, so a caller's map cannot point kubectl at another configuration.
        environment["KUBECONFIG"] = kubeconfig_.string();
        environment["HOME"] = dir_.string();
        // The empty local part of ":8080" lets kubectl pick a free port. emplace destroys a child
        // left from an earlier call.
        forward_.emplace(std::vector<std::string>{kubectl, "port-forward", "pod/web", ":" + remote}, environment);
        forward_->closeInput();
        // Waiting for the line's end guarantees that the port digits before the arrow have arrived
        // in full.
        if (!forward_->readUntil(" -> " + remote + "\n")) return std::nullopt;
        std::smatch match;
        // The match holds iterators into this string, so it must be a named variable that outlives
        // match[1].
        std::string text = forward_->text();
        if (!std::regex_search(text, match, std::regex("Forwarding from 127\\.0\\.0\\.1:([0-9]+) -> "))) return std::nullopt;
        return static_cast<std::uint16_t>(std::stoi(match[1]));
    }

    // The upgrade requests kubectl made for the forward, as "websocket <subprotocols>" or "spdy <stream protocols>".
    std::vector<std::string> upgrades() const {
        std::vector<std::string> out;
        for (const auto& request : server.requests()) {
            // Skips the other requests kubectl makes, such as reading the pod first.
            if (request.path != "/api/v1/namespaces/default/pods/web/portforward") continue;
            auto header = [&](const std::string& name) {
                auto found = request.headers.find(name);
                return found == request.headers.end() ? std::string() : found->second;
            };
            std::string upgrade = header("upgrade");
            // A tunnel gives "GET websocket SPDY/3.1+portforward.k8s.io", the plain upgrade "POST
            // SPDY/3.1 portforward.k8s.io". A header that is absent leaves its part empty.
            if (upgrade == "websocket") out.push_back(request.method + " websocket " + header("sec-websocket-protocol"));
            else out.push_back(request.method + " " + upgrade + " " + header("x-stream-protocol-version"));
        }
        return out;
    }

    Result run(const std::vector<std::string>& args) {
        std::vector<std::string> command{kubectl};
        command.insert(command.end(), args.begin(), args.end());
        ChildProcess child(command, {{"KUBECONFIG", kubeconfig_.string()}, {"HOME", dir_.string()}});
        child.closeInput();
        int code = child.finish();
        return {code, child.text()};
    }

    // The short message shows that the stream works both ways before the bulk transfer. A failed
    // ASSERT leaves this helper, not the calling test.
    void expectEcho(std::uint16_t port) {
        LocalConnection connection(port);
        ASSERT_TRUE(connection.connected());
        std::string message = "hello through kubectl\n";
        connection.send(message);
        EXPECT_EQ(connection.read(message.size()), message);
        // More than a flow-control window each way, then the end of input: the echo ends the stream.
        std::string bulk(300 * 1024, 'b');
        connection.send(bulk);
        connection.finishSending();
        // Asking for 307201 bytes when 307200 were sent keeps read() going past the last echoed
        // byte until the peer closes, and an extra byte would break the comparison.
        EXPECT_EQ(connection.read(bulk.size() + 1), bulk);
    }

    // Declared before forward_, so it is destroyed after it and outlives the kubectl that talks to
    // it.
    TestApiServer server;
    std::filesystem::path dir_;
    std::filesystem::path kubeconfig_;
    std::optional<ChildProcess> forward_;
};

TEST_F(KubectlForwardingTest, BytesEchoThroughTheWebSocketTunnel) {
    auto port = startForward("8080");
    ASSERT_TRUE(port) << forward_->text();
    expectEcho(*port);
    // kubectl's output can lag behind its sockets, so this waits for the line instead of searching
    // the text at once.
    EXPECT_TRUE(forward_->readUntil("Handling connection for " + std::to_string(*port))) << forward_->text();
    EXPECT_EQ(upgrades(), std::vector<std::string>{"GET websocket SPDY/3.1+portforward.k8s.io"});
}

TEST_F(KubectlForwardingTest, WithoutTheTunnelKubectlUsesTheSpdyUpgrade) {
    struct Case {
        const char* name;
        bool tunnelAccepted;
        std::map<std::string, std::string> environment;
        std::vector<std::string> upgrades;
    } cases[] = {
        {"the server declines the tunnel", false, {},
         {"GET websocket SPDY/3.1+portforward.k8s.io", "POST SPDY/3.1 portforward.k8s.io"}},
        {"kubectl is told not to try it", true, {{"KUBECTL_PORT_FORWARD_WEBSOCKETS", "false"}},
         {"POST SPDY/3.1 portforward.k8s.io"}},
    };
    for (const auto& c : cases) {
        server.setPortForwardTunnel(c.tunnelAccepted);
        // Drops the previous case's requests, so upgrades() lists this case's attempts in order:
        // two when the tunnel is declined, one when it is switched off.
        server.clearRequests();
        auto port = startForward("8080", c.environment);
        ASSERT_TRUE(port) << c.name << "\n" << forward_->text();
        expectEcho(*port);
        EXPECT_EQ(upgrades(), c.upgrades) << c.name;
        forward_->stop(SIGTERM);
        forward_.reset();
    }
}

// Port 9999 has no backend, yet kubectl starts listening; the failure appears once a connection
// comes in.
TEST_F(KubectlForwardingTest, ABackendFailureShowsTheKubeletsError) {
    auto port = startForward("9999");
    ASSERT_TRUE(port) << forward_->text();
    LocalConnection connection(*port);
    ASSERT_TRUE(connection.connected());
    EXPECT_EQ(connection.read(1), "") << "the local connection ends";
    // This is the tail of the message, so the search below runs on the complete error.
    EXPECT_TRUE(forward_->readUntil("inside namespace of the pod: connection refused")) << forward_->text();
    EXPECT_NE(forward_->text().find("an error occurred forwarding " + std::to_string(*port) +
                                    " -> 9999: error forwarding port 9999 to pod web, uid "
                                    "0b7a1c6e-0000-4000-8000-000000000001: failed to connect to localhost:9999"),
              std::string::npos)
        << forward_->text();
}

TEST_F(KubectlForwardingTest, RawRequestsReachAServiceThroughItsProxy) {
    // The Service maps port 80 to 8081, so an answer proves that the proxy translated the port.
    // "admin" leads to 9090, which has no backend.
    server.setPortBackend("default", "web", 8081, PortBackend::http("hello from web\n"));
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Service","metadata":{"name":"web","namespace":"default"},
        "spec":{"selector":{"app":"web"},"ports":[{"name":"http","port":80,"targetPort":8081},{"name":"admin","port":90,"targetPort":9090}]}})")
                    .as_object());
    // The same port by number, by name and with a scheme in front.
    for (const char* id : {"web:80", "web:http", "http:web:80"}) {
        auto answer = run({"get", "--raw", std::string("/api/v1/namespaces/default/services/") + id + "/proxy/"});
        EXPECT_EQ(answer.code, 0) << id << "\n" << answer.text;
        EXPECT_EQ(answer.text, "hello from web\n") << id;
    }
    auto unknown = run({"get", "--raw", "/api/v1/namespaces/default/services/web:81/proxy/"});
    EXPECT_NE(unknown.code, 0);
    EXPECT_EQ(unknown.text, "Error from server (ServiceUnavailable): no service port 81 found for service \"web\"\n");
    auto unreachable = run({"get", "--raw", "/api/v1/namespaces/default/services/web:admin/proxy/"});
    EXPECT_EQ(unreachable.text, "Error from server (ServiceUnavailable): error trying to reach service: dial tcp "
                                "10.244.0.9:9090: connect: connection refused\n");
    auto missing = run({"get", "--raw", "/api/v1/namespaces/default/services/db:80/proxy/"});
    EXPECT_EQ(missing.text, "Error from server (NotFound): services \"db\" not found\n");
}

}  // namespace
}  // namespace kubetest::testing
