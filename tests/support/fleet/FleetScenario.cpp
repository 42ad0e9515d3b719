#include "tests/support/fleet/FleetScenario.h"

#include "tests/support/Json.h"
#include "tests/support/Scenarios.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/json/serialize.hpp>

#include <chrono>
#include <fstream>
#include <stdexcept>

namespace kubetest {
namespace {

namespace asio = boost::asio;
using boost::json::object;

// Which server answers a context, and with which credentials.
enum class Server : std::size_t { small, medium, large, notReady, crashing, silent, refusing, none };
enum class Login { adminCert, token, execPlugin, expiringCert };

std::string yamlQuoted(const std::string& text) { return boost::json::serialize(boost::json::value(text)); }

object node(const std::string& name, bool ready)
{
    return object{{"apiVersion", "v1"},
                  {"kind", "Node"},
                  {"metadata", object{{"name", name}}},
                  {"status", object{{"conditions", boost::json::array{object{{"type", "Ready"},
                                                                             {"status", ready ? "True" : "False"}}}}}}};
}

void seedNodes(TestApiServer& server, const std::string& prefix, int ready, int notReady)
{
    for (int i = 0; i < ready + notReady; ++i)
        server.seed(node(prefix + "-" + std::to_string(i), i < ready));
}

void seedPods(TestApiServer& server, const std::string& app, int count, const std::string& state, const std::string& node)
{
    for (int i = 0; i < count; ++i) {
        PodShape shape;
        shape.namespaceName = "default";
        shape.name = app + "-" + std::to_string(i);
        shape.node = node;
        shape.app = app;
        shape.state = state;
        shape.restarts = state == "CrashLoopBackOff" ? 7 + i : 0;
        shape.index = i;
        auto pod = makePod(shape);
        if (state == "Failed")
            pod["status"].as_object()["phase"] = "Failed";
        server.seed(std::move(pod));
    }
}

void seedWarnings(TestApiServer& server, int count)
{
    const auto now = std::chrono::system_clock::now();
    for (int i = 0; i < count; ++i) {
        const auto when = now - std::chrono::minutes(2 * i);
        server.seed(object{{"apiVersion", "v1"},
                           {"kind", "Event"},
                           {"metadata", object{{"name", "worker-crash." + std::to_string(i)}, {"namespace", "default"}}},
                           {"type", "Warning"},
                           {"reason", "BackOff"},
                           {"message", "Back-off restarting failed container worker"},
                           {"count", 3 + i},
                           {"firstTimestamp", json::timestamp(when - std::chrono::minutes(30))},
                           {"lastTimestamp", json::timestamp(when)},
                           {"involvedObject", object{{"kind", "Pod"}, {"namespace", "default"}, {"name", "worker-0"}}}});
    }
}

void answerVersion(TestApiServer& server, const std::string& gitVersion)
{
    const auto minor = gitVersion.substr(3, gitVersion.find('.', 3) - 3);
    Fault fault = Fault::withStatus(200, boost::json::serialize(object{{"major", "1"}, {"minor", minor}, {"gitVersion", gitVersion}}));
    server.setFault("/version", fault);
}

}  // namespace

struct FleetScenario::Entry {
    std::string name;
    Server server;
    Login login;
    std::string host; // the ".invalid" host; empty otherwise
    bool untrusted = false;
};

const std::vector<std::string>& FleetScenario::standardContexts()
{
    static const std::vector<std::string> names{"blackhole",  "legacy-auth", "old-dns",   "partner-tls",
                                                "prod-eu-1",  "prod-eu-2",   "prod-us-1", "prod-us-2",
                                                "retired",    "staging-1",   "staging-2", "staging-3"};
    return names;
}

FleetScenario::FleetScenario(Options options) : options_(options)
{
    ServerOptions plain;
    plain.threads = 1;
    for (int i = 0; i < int(Server::none); ++i) {
        ServerOptions these = plain;
        if (Server(i) == Server::large)
            these.scenario = "pods:2100";
        servers_.push_back(std::make_unique<TestApiServer>(these));
    }
    auto& small = *servers_[std::size_t(Server::small)];
    seedNodes(small, "eu1", 3, 0);
    seedPods(small, "web", 12, "Running", "eu1-0");
    answerVersion(small, "v1.29.4");

    auto& medium = *servers_[std::size_t(Server::medium)];
    seedNodes(medium, "eu2", 5, 0);
    seedPods(medium, "api", 80, "Running", "eu2-0");
    seedPods(medium, "batch", 6, "Completed", "eu2-1");
    answerVersion(medium, "v1.30.2");

    answerVersion(*servers_[std::size_t(Server::large)], "v1.28.9");

    auto& notReady = *servers_[std::size_t(Server::notReady)];
    seedNodes(notReady, "us2", 2, 2);
    seedPods(notReady, "shop", 30, "Running", "us2-0");
    answerVersion(notReady, "v1.29.8");

    auto& crashing = *servers_[std::size_t(Server::crashing)];
    seedNodes(crashing, "stg1", 3, 0);
    seedPods(crashing, "web", 20, "Running", "stg1-0");
    seedPods(crashing, "worker", 4, "CrashLoopBackOff", "stg1-1");
    seedPods(crashing, "queue", 3, "Pending", "");
    seedPods(crashing, "migrate", 2, "Failed", "stg1-2");
    seedWarnings(crashing, 12);
    answerVersion(crashing, "v1.31.0");

    // Accepts, reads the request and never answers within any deadline a probe has.
    Fault silence;
    silence.delayBeforeHead = std::chrono::hours(24);
    servers_[std::size_t(Server::silent)]->setFault("/version", silence);
    // Refuses the context's credentials as an API server refuses a revoked token.
    servers_[std::size_t(Server::refusing)]->setFault(
        "/version", Fault::withStatus(401, R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure",)"
                                           R"("message":"Unauthorized","reason":"Unauthorized","code":401})"));

    asio::io_context io;
    asio::ip::tcp::acceptor closed(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    closedPort_ = closed.local_endpoint().port();
    closed.close();

    entries_ = {
        {"blackhole", Server::silent, Login::token, {}, false},
        {"legacy-auth", Server::refusing, Login::token, {}, false},
        {"old-dns", Server::none, Login::token, "api.old-dns.invalid", false},
        {"partner-tls", Server::small, Login::token, {}, true},
        {"prod-eu-1", Server::small, Login::adminCert, {}, false},
        {"prod-eu-2", Server::medium, Login::token, {}, false},
        {"prod-us-1", Server::large, Login::token, {}, false},
        {"prod-us-2", Server::notReady, Login::token, {}, false},
        {"retired", Server::none, Login::token, {}, false},
        {"staging-1", Server::crashing, Login::token, {}, false},
        {"staging-2", Server::small, Login::execPlugin, {}, false},
        {"staging-3", Server::medium, Login::expiringCert, {}, false},
    };
    for (std::size_t i = 0; i < options.extraHealthy; ++i)
        entries_.push_back({"extra-healthy-" + std::to_string(i), Server::small, Login::token, {}, false});
    for (std::size_t i = 0; i < options.extraSilent; ++i)
        entries_.push_back({"extra-silent-" + std::to_string(i), Server::silent, Login::token, {}, false});
}

FleetScenario::~FleetScenario() = default;

std::size_t FleetScenario::contextCount() const { return entries_.size(); }

std::vector<TestApiServer*> FleetScenario::servers() const
{
    std::vector<TestApiServer*> all;
    for (const auto& server : servers_)
        all.push_back(server.get());
    return all;
}

TestApiServer& FleetScenario::silentServer() const { return *servers_[std::size_t(Server::silent)]; }

TestApiServer* FleetScenario::serverOf(const std::string& context) const
{
    for (const auto& entry : entries_)
        if (entry.name == context)
            return entry.server == Server::none ? nullptr : servers_[std::size_t(entry.server)].get();
    return nullptr;
}

std::string FleetScenario::kubeconfigText() const
{
    std::string clusters, users, contexts;
    for (const auto& entry : entries_) {
        // Trust is the server's own CA, but for the untrusted context another server's.
        const auto& trusted = entry.untrusted ? *servers_[std::size_t(Server::medium)] : *servers_[std::size_t(Server::small)];
        std::string server, ca;
        if (entry.server == Server::none && !entry.host.empty()) {
            server = "https://" + entry.host + ":6443";
            ca = servers_[0]->credentials().caPem;
        } else if (entry.server == Server::none) {
            server = "https://127.0.0.1:" + std::to_string(closedPort_);
            ca = servers_[0]->credentials().caPem;
        } else {
            const auto& target = *servers_[std::size_t(entry.server)];
            server = target.url();
            ca = entry.untrusted ? trusted.credentials().caPem : target.credentials().caPem;
        }
        const auto& credentials =
            entry.server == Server::none ? servers_[0]->credentials() : servers_[std::size_t(entry.server)]->credentials();
        clusters += "- name: " + yamlQuoted(entry.name) + "\n  cluster:\n    server: " + yamlQuoted(server) +
                    "\n    certificate-authority-data: " + yamlQuoted(json::base64(ca)) + "\n";
        users += "- name: " + yamlQuoted(entry.name) + "\n  user:\n";
        switch (entry.login) {
        case Login::adminCert:
            users += "    client-certificate-data: " + yamlQuoted(json::base64(credentials.adminCertPem)) +
                     "\n    client-key-data: " + yamlQuoted(json::base64(credentials.adminKeyPem)) + "\n";
            break;
        case Login::expiringCert:
            users += "    client-certificate-data: " + yamlQuoted(json::base64(credentials.expiringCertPem)) +
                     "\n    client-key-data: " + yamlQuoted(json::base64(credentials.expiringKeyPem)) + "\n";
            break;
        case Login::token: users += "    token: " + yamlQuoted(credentials.token) + "\n"; break;
        case Login::execPlugin: {
            const std::string credential = boost::json::serialize(
                object{{"apiVersion", "client.authentication.k8s.io/v1"},
                       {"kind", "ExecCredential"},
                       {"status", object{{"token", credentials.token}}}});
            users += "    exec:\n      apiVersion: \"client.authentication.k8s.io/v1\"\n      command: \"/bin/sh\"\n"
                     "      args: [\"-c\", " +
                     yamlQuoted("printf '%s' '" + credential + "'") + "]\n      interactiveMode: \"Never\"\n";
            break;
        }
        }
        contexts += "- name: " + yamlQuoted(entry.name) + "\n  context:\n    cluster: " + yamlQuoted(entry.name) +
                    "\n    user: " + yamlQuoted(entry.name) + "\n";
    }
    return "apiVersion: v1\nkind: Config\npreferences: {}\ncurrent-context: \"prod-eu-1\"\nclusters:\n" + clusters +
           "users:\n" + users + "contexts:\n" + contexts;
}

void FleetScenario::writeKubeconfig(const std::filesystem::path& path) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << kubeconfigText();
    if (!out)
        throw std::runtime_error("kubetest: cannot write " + path.string());
    out.close();
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace kubetest
