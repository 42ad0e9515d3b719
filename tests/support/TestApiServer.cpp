#include "tests/support/TestApiServer.h"

#include "Platform/async/PinnedLoopGroup.h"

#include "tests/support/CertificateAuthority.h"
#include "tests/support/Churn.h"
#include "tests/support/ClusterApiEstate.h"
#include "tests/support/HttpConnection.h"
#include "tests/support/Json.h"
#include "tests/support/KubeconfigWriter.h"
#include "tests/support/ObjectShape.h"
#include "tests/support/Scenarios.h"
#include "tests/support/StuckDeletions.h"
#include "tests/support/ServerState.h"
#include "tests/support/WriteHandler.h"
#include "tests/support/LocalApiServices.h"
#include "tests/support/demo/DemoCluster.h"
#include "tests/support/controllers/WorkloadController.h"
#include "tests/support/serviceaccounts/ServiceAccountController.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/json.hpp>

#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <fstream>
#include <future>
#include <list>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

namespace kubetest {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// Turns 24 random bytes into 48 lowercase hex characters, which need no escaping in a header or a
// YAML file. It throws when OpenSSL has no randomness, so a predictable secret is not handed out.
std::string randomSecret() {
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("kubetest: no random bytes");
    std::string out;
    static const char digits[] = "0123456789abcdef";
    for (unsigned char b : bytes) {
        // High four bits first, then the low four: byte 0x3f gives "3f", and 0x05 keeps its
        // leading zero as "05".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace

class TestApiServer::Impl {
public:
    Impl(const ServerOptions& options, const DemoTime& demoTime);
    ~Impl();

    void bindPort(std::uint16_t port);
    void listen(std::uint16_t port);
    void accept();
    void stop();
    void refuse(bool on);

    // Declared first so that it is destroyed last: the controllers, connections and handlers below
    // are given references to it.
    ServerState state;
    // Each connection runs on a loop of one thread: its reads, handlers and writes never hop between
    // threads, as on a strand of a shared context, and a stream's steps wake no other thread. Made
    // before `context`, so it goes after it: an accept pending there holds a socket of one of them.
    std::optional<dorvane::async::PinnedLoopGroup> connectionLoops;
    asio::io_context context;
    asio::ssl::context tls{asio::ssl::context::tls_server};
    std::optional<tcp::acceptor> acceptor;
    std::uint16_t port = 0;
    // Guards `connections`, which the accept handler, wakeWatches and stop() use from different
    // threads.
    std::mutex connectionsMutex;
    // Weak pointers, so the list does not keep a finished connection alive; an expired entry is
    // how stop() sees that one has ended.
    std::list<std::weak_ptr<HttpConnection>> connections;
    std::vector<std::thread> threads;
    std::shared_ptr<Churn> churn;
    std::shared_ptr<DemoCluster> demo;
    std::shared_ptr<ClusterApiControllers> clusterApi;
    // The callbacks in `state` hold raw pointers to this and to `workloads`, so they must be
    // replaced before either is reset.
    std::unique_ptr<ServiceAccountController> serviceAccounts;
    std::unique_ptr<WorkloadController> workloads;
    // Keeps context.run() from returning while no handler is pending, as when the server is
    // refusing connections.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    bool stopped = false;
    bool refusing = false; // the acceptor is bound but not listening
};

// The order matters: credentials and TLS first, then seeding, then controllers, then the port, and
// the threads last, so that no request is served from a half-built state.
TestApiServer::Impl::Impl(const ServerOptions& options, const DemoTime& demoTime) {
    CertificateAuthority authority("kubetest-ca");
    auto serving = authority.issueServer({"localhost", "kubernetes", "kubernetes.default"}, {"127.0.0.1"});
    auto& c = state.credentials;
    c.caPem = authority.certPem();
    c.adminUser = "kubetest-admin";
    auto admin = authority.issueClient(c.adminUser, {"system:masters"});
    c.adminCertPem = admin.certPem;
    c.adminKeyPem = admin.keyPem;
    // Same user and group as the admin certificate, but valid for 72 hours, so a client can be
    // tested with a certificate close to its end.
    auto expiring = authority.issueClient(c.adminUser, {"system:masters"}, std::chrono::hours(24 * 3));
    c.expiringCertPem = expiring.certPem;
    c.expiringKeyPem = expiring.keyPem;
    c.tokenUser = "kubetest-token";
    c.token = randomSecret();
    c.restrictedUser = "kubetest-viewer";
    c.restrictedToken = randomSecret();
    c.basicUser = "kubetest-basic";
    c.basicPassword = randomSecret();
    state.authenticator.addToken(c.token, UserInfo{c.tokenUser, {"kubetest:developers"}, {}, {}});
    state.authenticator.addToken(c.restrictedToken, UserInfo{c.restrictedUser, {"kubetest:viewers"}, {}, {}});
    state.authenticator.addBasic(c.basicUser, c.basicPassword, {});
    const std::vector<std::string> read{"get", "list", "watch"};
    // The viewer reads the kinds listed here and writes configmaps alone. Secrets are not in the
    // list. The last rule holds just the write verbs, since reading configmaps comes from the
    // first one.
    state.access.setRules(
        c.restrictedUser,
        {AccessRule{read, {""},
                    {"pods", "pods/log", "services", "endpoints", "events", "namespaces", "nodes", "configmaps",
                     "persistentvolumeclaims", "persistentvolumes", "serviceaccounts"}, {}, {}},
         AccessRule{read, {"apps"}, {"deployments", "replicasets", "statefulsets", "daemonsets"}, {}, {}},
         AccessRule{read, {"batch"}, {"jobs", "cronjobs"}, {}, {}},
         AccessRule{read, {"networking.k8s.io"}, {"ingresses"}, {}, {}},
         AccessRule{read, {"discovery.k8s.io"}, {"endpointslices"}, {}, {}},
         AccessRule{read, {"apiextensions.k8s.io"}, {"customresourcedefinitions"}, {}, {}},
         AccessRule{{"create", "update", "patch", "delete"}, {""}, {"configmaps"}, {}, {}}});

    // With these versions switched off, TLS 1.2 and 1.3 remain.
    tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                    asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
    // The suite an API server's Go TLS picks on hardware with AES: AES-128-GCM first, whatever the
    // client lists first. OpenSSL would otherwise follow an OpenSSL client into AES-256-GCM, while
    // kubectl, a Go client, gets AES-128-GCM: both must meet the same server.
    SSL_CTX_set_ciphersuites(tls.native_handle(),
                             "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256");
    // The list above covers TLS 1.3 suites alone; this option makes the server's order win over
    // the client's, without which the list would limit the choice but not rank it.
    SSL_CTX_set_options(tls.native_handle(), SSL_OP_CIPHER_SERVER_PREFERENCE);
    tls.use_certificate_chain(asio::buffer(serving.certPem));
    tls.use_private_key(asio::buffer(serving.keyPem), asio::ssl::context::pem);
    tls.add_certificate_authority(asio::buffer(c.caPem));
    // Ask for a client certificate and check it against the CA; clients without one use other credentials.
    tls.set_verify_mode(asio::ssl::verify_peer);
    // The BIO reads caPem in place without copying it, so the string must stay unchanged until
    // BIO_free; the parsed certificate is independent of it.
    BIO* bio = BIO_new_mem_buf(c.caPem.data(), static_cast<int>(c.caPem.size()));
    X509* ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // The call above made the CA trusted for checking; this one puts its name in the certificate
    // request, which clients may use to choose a certificate. OpenSSL takes the name from `ca` and
    // not ownership, so it is freed here.
    if (ca) {
        SSL_CTX_add_client_CA(tls.native_handle(), ca);
        X509_free(ca);
    }

    // wake() runs with connectionsMutex held, so it must not lead back to code that takes the
    // mutex. A connection that has already ended fails to lock and is skipped.
    state.wakeWatches = [this] {
        std::lock_guard lock(connectionsMutex);
        for (auto& weak : connections)
            if (auto connection = weak.lock()) connection->wake();
    };
    state.idleClose = options.idleClose;
    // Every scenario seeds through this one function, the same path as TestApiServer::seed, with a
    // new WriteHandler for each object.
    auto seeder = [this](boost::json::object object) { return WriteHandler(state).seed(std::move(object)); };
    seedBaseline(seeder);
    seedLocalApiServices(seeder, state.registry);
    if (options.scenario == "demo") {
        // The clock must be replaced before DemoCluster is built, because the next line passes
        // state.clock to it.
        if (demoTime.clock) state.clock = demoTime.clock;
        demo = std::make_shared<DemoCluster>(state, context, state.clock, demoTime.seed.value_or(std::random_device{}()));
        demo->seed(seeder);
    } else if (options.scenario == "stuck") {
        // Seeding returns the objects concerned, and these are then marked as being deleted at the
        // server's current time.
        markDeleting(state, seedStuckDeletions(seeder), state.clock());
    } else if (options.scenario == "topology") {
        seedClusterApi(seeder, state.clock());
        clusterApi = std::make_shared<ClusterApiControllers>(state, context);
    } else {
        // Any other scenario name ends up here, so seedScenario decides what an unknown one means.
        seedScenario(seeder, options.scenario);
    }
    state.subresources.start(state);
    // The demo is a cluster that has run for days: its namespaces have theirs already.
    serviceAccounts = std::make_unique<ServiceAccountController>(state, options.scenario == "demo");
    // Set after seeding, so the namespaces seeded above do not pass through this callback; it
    // reports those created from now on.
    state.namespaceCreated = [accounts = serviceAccounts.get()](const std::string& ns) { accounts->created(ns); };
    workloads = std::make_unique<WorkloadController>(state);
    state.workloadWritten = [controller = workloads.get()](const ResourceId& id, const std::string& ns, const std::string& name) {
        controller->written(id, ns, name);
    };

    listen(options.port);
    state.hostPort = "127.0.0.1:" + std::to_string(port);
    state.url = "https://" + state.hostPort;
    churn = std::make_shared<Churn>(state, context);
    work.emplace(context.get_executor());
    // Must exist before accept(), which takes a loop from it. A thread count of 0 is raised to 1,
    // here and for the context threads below.
    connectionLoops.emplace(std::max<std::size_t>(1, options.threads));
    accept();
    if (demo) demo->start();
    if (clusterApi) clusterApi->start();
    std::size_t count = std::max<std::size_t>(1, options.threads);
    // Handlers queued on the context so far, the first accept among them, run from here on. With
    // options.threads at 4, four threads share the context.
    for (std::size_t i = 0; i < count; ++i) threads.emplace_back([this] { context.run(); });
}

// Runs before any member is destroyed, so the threads are joined while what they use still exists.
// After an explicit stop() it does nothing.
TestApiServer::Impl::~Impl() { stop(); }

// Opens a new acceptor and binds it without listening. `port` takes the number really bound, so a
// later call with `port` gets the same one again even if the first asked for 0.
void TestApiServer::Impl::bindPort(std::uint16_t wanted) {
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), wanted);
    acceptor.emplace(context);
    acceptor->open(endpoint.protocol());
    // Lets refuse() bind the same port again at once, while closed connections may still linger on
    // it.
    acceptor->set_option(tcp::acceptor::reuse_address(true));
    acceptor->bind(endpoint);
    port = acceptor->local_endpoint().port();
}

void TestApiServer::Impl::listen(std::uint16_t wanted) {
    bindPort(wanted);
    acceptor->listen(asio::socket_base::max_listen_connections);
}

// Waits for one connection and calls itself again from the handler, so one accept is pending at a
// time. The loop is chosen before a client arrives, since the socket is created on it; the handler
// itself runs on a context thread.
void TestApiServer::Impl::accept() {
    asio::any_io_executor loop = connectionLoops->next().get_executor();
    acceptor->async_accept(loop, [this](boost::system::error_code ec, tcp::socket socket) {
        // Closing the acceptor ends the pending accept with operation_aborted, which breaks the
        // chain; refuse(false) starts a new one.
        if (ec) {
            // A client that went before it was accepted must not end accepting for everyone after it.
            if (ec != asio::error::operation_aborted && acceptor && acceptor->is_open()) accept();
            return;
        }
        ++state.accepted;
        auto connection = std::make_shared<HttpConnection>(state, tls, std::move(socket));
        {
            std::lock_guard lock(connectionsMutex);
            // Clearing ended entries on each accept keeps the list near the number of live
            // connections: with three ended and one live, it holds two after this accept.
            connections.remove_if([](const auto& weak) { return weak.expired(); });
            connections.push_back(connection);
        }
        // Started after it is listed, so a wake or a stop cannot miss a connection that is already
        // serving.
        connection->start();
        if (acceptor && acceptor->is_open()) accept();
    });
}

// Done when it returns, so a test's next connection already meets the new state. While refusing, the
// port stays bound without listening: connections to it are refused, and no other process (another
// test's server) can take it meanwhile.
void TestApiServer::Impl::refuse(bool on) {
    // After stop() no thread runs the context, so the posted handler would not run and the wait
    // below would not end.
    if (stopped) return;
    std::promise<void> done;
    // Capturing `done` by reference works because this function waits for the handler. Do not call
    // it from a context thread: with a single one, it would wait for itself.
    asio::post(context, [this, on, &done] {
        // A call that asks for the current state matches neither branch and just completes.
        if (on && !refusing) {
            // A listening socket can't go back to being merely bound, so it is closed and a new
            // one is bound to the same number.
            if (acceptor) acceptor->close();
            bindPort(port);
            refusing = true;
        } else if (!on && refusing) {
            // The socket is still bound from bindPort, so listening is enough. The old accept
            // chain ended when the acceptor was closed, hence the new accept().
            acceptor->listen(asio::socket_base::max_listen_connections);
            refusing = false;
            accept();
        }
        done.set_value();
    });
    done.get_future().wait();
}

// Stops the sources of change first, then the acceptor and connections, then the threads, and last
// the controllers that requests call into.
void TestApiServer::Impl::stop() {
    if (stopped) return;
    stopped = true;
    if (churn) churn->stop();
    if (demo) demo->stop();
    if (clusterApi) clusterApi->stop();
    // Posted before the work guard is dropped, so the context cannot run dry before the acceptor
    // is closed.
    asio::post(context, [this] {
        boost::system::error_code ignored;
        if (acceptor) acceptor->close(ignored);
    });
    {
        std::lock_guard lock(connectionsMutex);
        for (auto& weak : connections)
            if (auto connection = weak.lock()) connection->close();
    }
    // Without the guard, run() returns once no handlers are left, and context.stopped() then ends
    // the loop below early.
    work.reset();
    // Connections end once their sockets are closed; give them a moment, then stop what is left.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls every 5 ms for up to 5 seconds, and leaves as soon as every listed connection object
    // is gone. The lock is released before each sleep, so handlers can take it in between.
    while (std::chrono::steady_clock::now() < deadline && !context.stopped()) {
        bool alive = false;
        {
            std::lock_guard lock(connectionsMutex);
            for (auto& weak : connections)
                if (!weak.expired()) alive = true;
        }
        if (!alive) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Makes run() return even with handlers still waiting, so the joins below do not depend on
    // them.
    context.stop();
    for (auto& thread : threads)
        if (thread.joinable()) thread.join();
    // Shut down after the context threads are joined, because the accept handler takes loops from
    // this group.
    if (connectionLoops) connectionLoops->shutdown();
    // No request is served any more, so none tells it of a namespace.
    state.namespaceCreated = [](const std::string&) {};
    // Reset after its callback is replaced, since the old one held a raw pointer to it. The same
    // order holds for `workloads` below.
    serviceAccounts.reset();
    state.workloadWritten = [](const ResourceId&, const std::string&, const std::string&) {};
    workloads.reset();
}

// When this returns the port is bound and the threads run, so url() and credentials() can be used
// at once.
TestApiServer::TestApiServer(ServerOptions options, DemoTime demoTime)
    : impl_(std::make_unique<Impl>(options, demoTime)) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
TestApiServer::~TestApiServer() = default;

std::string TestApiServer::url() const { return impl_->state.url; }
std::uint16_t TestApiServer::port() const { return impl_->port; }
const Credentials& TestApiServer::credentials() const { return impl_->state.credentials; }

void TestApiServer::writeKubeconfig(const std::filesystem::path& path) const {
    // A port nothing listens on: bound and released at once.
    asio::io_context probe;
    tcp::acceptor closed(probe, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    // Read before closing, since a closed acceptor has no local endpoint to ask.
    std::uint16_t closedPort = closed.local_endpoint().port();
    closed.close();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << kubeconfigText(url(), closedPort, credentials());
    // Catches a file that could not be opened as well as a failed write, as both leave the stream
    // in a failed state.
    if (!out) throw std::runtime_error("kubetest: cannot write " + path.string());
    out.close();
    // Replaces the file's mode with 0600, because its text is made from the credentials.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

boost::json::object TestApiServer::seed(boost::json::object object) { return WriteHandler(impl_->state).seed(std::move(object)); }

// Returns a copy, so changing it does not touch the store; empty when the key is not found.
std::optional<boost::json::object> TestApiServer::object(const ObjectKey& key) const {
    ObjectStore::Transaction tx(impl_->state.store);
    auto found = tx.get(key.id, key.namespaceName, key.name);
    if (!found) return std::nullopt;
    return *found;
}

std::vector<boost::json::object> TestApiServer::objects(const ResourceId& id, const std::string& namespaceName) const {
    ObjectStore::Transaction tx(impl_->state.store);
    std::vector<boost::json::object> out;
    for (const auto& item : tx.list(id, namespaceName)) out.push_back(*item);
    return out;
}

// Edits a copy and puts it back within the same transaction, so if `change` throws nothing is
// stored. It writes straight to the store, not through WriteHandler as seed and remove do. An
// unknown type or a missing object gives an empty result and `change` is not called.
std::optional<boost::json::object> TestApiServer::modify(const ObjectKey& key,
                                                         const std::function<void(boost::json::object&)>& change) {
    auto type = impl_->state.registry.find(key.id);
    if (!type) return std::nullopt;
    ObjectStore::Transaction tx(impl_->state.store);
    auto found = tx.get(key.id, key.namespaceName, key.name);
    if (!found) return std::nullopt;
    boost::json::object next = *found;
    change(next);
    // Stored under the key it was found by, even if `change` edited the name inside the object.
    // The type is needed to put the fields in order.
    return *tx.put(key.id, key.namespaceName, key.name, shape::ordered(*type, next));
}

bool TestApiServer::remove(const ObjectKey& key) { return WriteHandler(impl_->state).removeNow(key); }

std::uint64_t TestApiServer::resourceVersion() const { return impl_->state.store.resourceVersion(); }
void TestApiServer::setWatchHistoryWindow(std::size_t events) { impl_->state.store.setHistoryWindow(events); }
void TestApiServer::setWatchBacklogLimit(std::size_t changes) { impl_->state.watchBacklogLimit = changes; }
void TestApiServer::setExpiredWatchAtOpen(bool atOpen) { impl_->state.expiredWatchAtOpen = atOpen; }
void TestApiServer::setBookmarkInterval(std::chrono::milliseconds interval) {
    // Kept as a plain count of milliseconds, so an interval of 2 s is stored as 2000.
    impl_->state.bookmarkIntervalMs = interval.count();
}
void TestApiServer::sendBookmarks() {
    // Raised before the wake, so a watch that wakes finds the new generation already there.
    ++impl_->state.bookmarkGeneration;
    impl_->state.wakeWatches();
}
std::size_t TestApiServer::openWatches() const { return impl_->state.openWatches.load(); }
void TestApiServer::setRules(const std::string& user, std::vector<AccessRule> rules) {
    impl_->state.access.setRules(user, std::move(rules));
}
void TestApiServer::setFault(const std::string& path, Fault fault) { impl_->state.faults.set(path, std::move(fault)); }
void TestApiServer::clearFault(const std::string& path) { impl_->state.faults.clear(path); }
void TestApiServer::clearFaults() { impl_->state.faults.clearAll(); }
void TestApiServer::refuseConnections(bool refuse) { impl_->refuse(refuse); }
void TestApiServer::setGlobalWarning(std::optional<std::string> text) { impl_->state.setGlobalWarning(std::move(text)); }
std::vector<RecordedRequest> TestApiServer::requests() const { return impl_->state.requests(); }
std::size_t TestApiServer::idleClosedConnections() const { return impl_->state.idleClosed; }
// The two times are loaded one after the other, not as a pair, so read them when no other answer
// is in progress.
TestApiServer::AnswerTime TestApiServer::lastAnswerTime() const {
    return {std::chrono::nanoseconds(impl_->state.lastAnswerBuiltNs.load()),
            std::chrono::nanoseconds(impl_->state.lastAnswerWrittenNs.load())};
}
std::size_t TestApiServer::acceptedConnections() const { return impl_->state.accepted; }
std::size_t TestApiServer::openConnections() const { return impl_->state.openConnections; }
void TestApiServer::setHostileDiscovery(std::size_t groups, std::size_t bytesPerGroup, std::chrono::milliseconds holdFor) {
    impl_->state.hostileDiscovery.configure({groups, bytesPerGroup, holdFor});
}
std::size_t TestApiServer::peakHostileDiscoveryConcurrency() const {
    return impl_->state.hostileDiscovery.peakConcurrency();
}
void TestApiServer::clearRequests() { impl_->state.clearRequests(); }
void TestApiServer::setChurn(double perSecond) {
    // The demo churns in its own way: its controllers replace pods, containers restart, events arrive.
    if (impl_->demo) impl_->demo->setChurn(perSecond);
    else impl_->churn->setRate(perSecond);
}
// Has an effect in the demo scenario alone; elsewhere the call is ignored.
void TestApiServer::setEventRate(double perSecond) {
    if (impl_->demo) impl_->demo->setEventRate(perSecond);
}
void TestApiServer::stop() { impl_->stop(); }

void TestApiServer::setLogScript(const std::string& namespaceName, const std::string& pod, const std::string& container,
                                 LogScript script) {
    impl_->state.subresources.setLogScript(namespaceName, pod, container, std::move(script));
}
void TestApiServer::setExecProtocol(ExecProtocol protocol) { impl_->state.subresources.setExecProtocol(protocol); }
void TestApiServer::setPortForwardTunnel(bool accepted) { impl_->state.subresources.setPortForwardTunnel(accepted); }
void TestApiServer::setPortBackend(const std::string& namespaceName, const std::string& pod, std::uint16_t port,
                                   PortBackend backend) {
    impl_->state.subresources.setPortBackend(namespaceName, pod, port, backend);
}
std::size_t TestApiServer::killExecSessions() { return impl_->state.subresources.killExecs(); }
std::size_t TestApiServer::openExecSessions() const { return impl_->state.subresources.openExecs(); }
void TestApiServer::setPodFile(const std::string& namespaceName, const std::string& pod, const std::string& path,
                               std::uint64_t size) {
    // Sets the size and leaves the other fields of PodFile at their defaults, so a test can
    // declare a large file without supplying its bytes.
    PodFile file;
    file.size = size;
    impl_->state.subresources.files().set(namespaceName, pod, path, std::move(file));
}

std::size_t TestApiServer::killPortForwards(ConnectionDrop how) { return impl_->state.subresources.killForwards(how); }
std::size_t TestApiServer::openPortForwards() const { return impl_->state.subresources.openForwards(); }
void TestApiServer::setPodUsage(const std::string& namespaceName, const std::string& pod,
                                std::vector<ContainerUsage> containers) {
    impl_->state.subresources.setPodUsage(namespaceName, pod, std::move(containers));
}
void TestApiServer::setNodeUsage(const std::string& node, const std::string& cpu, const std::string& memory) {
    impl_->state.subresources.setNodeUsage(node, ContainerUsage{"", cpu, memory});
}
void TestApiServer::setMetricsState(MetricsState state) { impl_->state.subresources.setMetricsState(state); }

}  // namespace kubetest
