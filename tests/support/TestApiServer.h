// The test API server: a Kubernetes API server look-alike on 127.0.0.1 over HTTPS, for end-to-end tests.
//
//   kubetest::TestApiServer server;                 // starts at once on its own threads, port 0
//   server.writeKubeconfig(dir / "config");         // contexts "admin", "token", "restricted", "closed"
//   server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{...},...})").as_object());
//   server.setFault("/api/v1/pods", kubetest::Fault::withStatus(500, "boom"));
//   ... run the client under test against server.url() ...
//   EXPECT_EQ(server.requests().back().query.at("limit"), "500");
//
// Every call is thread-safe and may be made while requests are being served. The server needs no
// io_context of the caller; it stops (closing every connection) when it is destroyed.
#pragma once

#include "tests/support/subresources/SubresourceTypes.h"

#include <boost/json/object.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kubetest {

// Names the objects of one resource: the API group ("" for the core group) and the plural resource.
struct ResourceId {
    std::string group;
    std::string resource;
    bool operator==(const ResourceId&) const = default;
    auto operator<=>(const ResourceId&) const = default;
};

// One stored object: its resource, namespace ("" when cluster-scoped) and name.
struct ObjectKey {
    ResourceId id;
    std::string namespaceName;
    std::string name;
};

// One access rule of a user, with RBAC's meaning: empty `resourceNames` means every name, empty
// `namespaces` every namespace and the cluster scope, "*" matches anything.
struct AccessRule {
    std::vector<std::string> verbs;
    std::vector<std::string> apiGroups;
    std::vector<std::string> resources;   // "pods", "pods/log", "*"
    std::vector<std::string> resourceNames;
    std::vector<std::string> namespaces;
};

// What a request received, recorded before it is answered (also for rejected ones).
struct RecordedRequest {
    std::string method;
    std::string path;                                // without the query
    std::string rawQuery;                            // as sent, without "?"
    std::map<std::string, std::string> query;        // decoded; the last value wins
    std::map<std::string, std::string> headers;      // names in lower case; repeats joined by ", "
    std::string body;
    std::string user;                                // "" when not authenticated
    std::chrono::steady_clock::time_point received = std::chrono::steady_clock::now();
};

// Which requests of a path a fault applies to.
enum class FaultScope {
    every,
    list,    // GETs that do not watch (a list, or a read of one object)
    watch,   // GETs that watch (watch=true, =1, =True, ...: any value but "0" and "false")
};

// A misbehaviour applied to the requests of one path. Fields combine; unset ones do nothing.
struct Fault {
    std::string method;                              // "" for every method
    FaultScope scope = FaultScope::every;
    // Applies only to requests whose query has each of these values (decoded), e.g. one labelSelector.
    std::map<std::string, std::string> query;
    int times = -1;                                  // requests it applies to; -1 for all
    std::chrono::milliseconds delayBeforeHead{0};
    std::optional<int> status;                       // answer this status ...
    std::string body;                                // ... with this body (raw bytes)
    std::string contentType = "application/json";
    std::optional<std::string> redirectTo;           // a path (same origin) or a full URL (cross-origin)
    int redirectStatus = 302;
    bool gzip = false;                               // Content-Encoding: gzip whatever the request asked
    std::optional<std::size_t> bodySize;             // replace the body by exactly this many bytes
    std::optional<std::size_t> declaredExtra;        // Content-Length this much larger than the body, then close
    std::optional<std::size_t> stallAfterBodyBytes;  // send this much of the body, then stall
    std::chrono::milliseconds stallFor{0};           // 0: stall until the peer goes; else finish afterwards
    std::optional<std::size_t> dropAfterBytes;       // close abruptly after this many bytes of the response
    std::optional<std::size_t> dropAfterEvents;      // watches: close abruptly after this many events
    // Watches: after this many events, send the first half of the next line and end the body cleanly.
    std::optional<std::size_t> endInsideEventAfter;
    bool closeWithoutAnswer = false;                 // read the request, then close the connection
    std::vector<std::string> warnings;               // each becomes `Warning: 299 - "<text>"`

    static Fault withStatus(int status, std::string body);
    // A Status body of `bytes` bytes (its message padded), for error-size caps.
    static Fault hugeErrorBody(int status, std::size_t bytes);
    // A Status body whose message holds bytes that are not UTF-8.
    static Fault invalidUtf8ErrorBody(int status);
};

// The credentials the server accepts; all made at start.
struct Credentials {
    std::string caPem;
    std::string adminCertPem;                        // client certificate of the admin user
    std::string adminKeyPem;
    std::string adminUser;                           // "kubetest-admin", group "system:masters"
    std::string expiringCertPem;                     // the admin's, but ending 3 days after the start
    std::string expiringKeyPem;
    std::string token;                               // bearer token of `tokenUser` (full rights)
    std::string tokenUser;
    std::string restrictedToken;                     // bearer token of `restrictedUser`
    std::string restrictedUser;                      // reads all but secrets; writes only configmaps
    std::string basicUser;                           // basic credentials (full rights)
    std::string basicPassword;
};

struct ServerOptions {
    std::uint16_t port = 0;                          // 0 picks a free port
    std::size_t threads = 2;                         // of the server's own work, and its loops for connections
    std::string scenario;                            // "", "demo", "stuck", "topology" or "pods:N"
    // When set, a keep-alive connection idle this long is closed as API servers and proxies do:
    // the TLS close notification, then the socket.
    std::chrono::milliseconds idleClose{0};
};

// The demo's time and randomness: real time and a random seed when unset. Tests set both, so that the
// demo's uids, timestamps, logs and metrics are the same on every run.
struct DemoTime {
    std::function<std::chrono::system_clock::time_point()> clock;
    std::optional<std::uint64_t> seed;
};

class TestApiServer {
public:
    explicit TestApiServer(ServerOptions options = {}, DemoTime demoTime = {});
    ~TestApiServer();
    TestApiServer(const TestApiServer&) = delete;
    TestApiServer& operator=(const TestApiServer&) = delete;

    // "https://127.0.0.1:<port>".
    std::string url() const;
    std::uint16_t port() const;
    const Credentials& credentials() const;

    // Writes a kubeconfig with the contexts "admin" (client certificate, current), "token",
    // "restricted", "basic" and "closed" (a port nothing listens on), all trusting the server's CA.
    void writeKubeconfig(const std::filesystem::path& path) const;

    // Objects. `seed` creates or replaces by apiVersion, kind, namespace and name (filling uid,
    // resourceVersion, creationTimestamp unless given) and returns what was stored. A
    // CustomResourceDefinition serves its resources at once. Changes reach open watches.
    boost::json::object seed(boost::json::object object);
    std::optional<boost::json::object> object(const ObjectKey& key) const;
    std::vector<boost::json::object> objects(const ResourceId& id, const std::string& namespaceName = "") const;
    // Applies `change` to a copy and stores it as an update (new resourceVersion, MODIFIED event).
    std::optional<boost::json::object> modify(const ObjectKey& key,
                                              const std::function<void(boost::json::object&)>& change);
    // Removes at once, finalizers or not (DELETED event). A CustomResourceDefinition takes its objects
    // with it (DELETED events) and stops serving its resources: their open watches end, as they do
    // when an API server withdraws a kind, and later requests get 404.
    bool remove(const ObjectKey& key);
    std::uint64_t resourceVersion() const;

    // Ends a watch, as the watch cache does with a client that reads too slowly, once more than `changes`
    // changes wait to be written to it; the body ends cleanly and the client watches again. 0: no bound.
    void setWatchBacklogLimit(std::size_t changes);
    // Watches older than the last `events` changes get 410 Gone. 0 expires every earlier version.
    void setWatchHistoryWindow(std::size_t events);
    // An expired watch gets an ERROR event with a 410 Status on a 200 stream (the default, as the
    // watch cache does), or with `atOpen` a plain 410 response.
    void setExpiredWatchAtOpen(bool atOpen);
    // How often open watches that allow bookmarks get one (default 5 s).
    void setBookmarkInterval(std::chrono::milliseconds interval);
    // Sends a BOOKMARK now on every open watch that allows them.
    void sendBookmarks();
    // Watch responses being served now (a watch ends at its timeout or when its client goes).
    std::size_t openWatches() const;

    // Access: replaces the rules of a user. One of the server's own identities without rules may do
    // anything; an impersonated user (or group member) has only what rules give it, as under RBAC, unless
    // it is in "system:masters".
    void setRules(const std::string& user, std::vector<AccessRule> rules);

    // Faults by exact path, or by prefix when `path` ends in "*". Setting a fault replaces the one of the
    // same path, scope and query; faults of one path that differ in these are kept side by side, and a
    // request gets the most specific that applies (exact path before prefix, then query, then scope).
    void setFault(const std::string& path, Fault fault);
    void clearFault(const std::string& path);
    void clearFaults();
    // While on, the listening socket is closed: connections are refused; turning it off listens again
    // on the same port.
    void refuseConnections(bool refuse);
    // Adds `Warning: 299 - "<text>"` to every answer.
    void setGlobalWarning(std::optional<std::string> text);

    // Connections accepted so far, and those of them closed for being idle (ServerOptions::idleClose).
    std::size_t acceptedConnections() const;
    std::size_t idleClosedConnections() const;
    // Connections being served now. Once it is 0 after a client has closed its connections, every
    // request that client sent is among requests().
    std::size_t openConnections() const;
    // The last plain answer's server time: from its request read to its body made (`built`) and to
    // its last byte handed to the socket (`written`, which waits on the client's reading too).
    struct AnswerTime {
        std::chrono::nanoseconds built{0};
        std::chrono::nanoseconds written{0};
    };
    AnswerTime lastAnswerTime() const;

    // Discovery that tries to exhaust the client: the aggregated group document is refused (406)
    // and the legacy group list names `groups` extra groups "hostile-<i>.example.com" (the
    // server's own groups are left out), each serving a valid resource list of `bytesPerGroup`
    // bytes after holding it `holdFor`. 0 groups turns it off.
    void setHostileDiscovery(std::size_t groups, std::size_t bytesPerGroup,
                             std::chrono::milliseconds holdFor = std::chrono::milliseconds(50));
    // The most hostile group documents served at the same time.
    std::size_t peakHostileDiscoveryConcurrency() const;

    std::vector<RecordedRequest> requests() const;
    void clearRequests();

    // Keeps changing the pods of the store at about `perSecond` changes a second (0 stops). In the demo,
    // churn also replaces pods through their controllers, restarts containers and raises events.
    void setChurn(double perSecond);
    // In the demo scenario, writes about `perSecond` Events a second (0 stops): new ones, counts
    // raised on recent ones, and the oldest deleted past a few thousand. Nothing without the demo.
    void setEventRate(double perSecond);

    // Pod subresources. Logs of a container (none set: an empty log).
    void setLogScript(const std::string& namespaceName, const std::string& pod, const std::string& container,
                      LogScript script);
    // The exec subprotocol the server picks (default v5).
    void setExecProtocol(ExecProtocol protocol);
    // Drops every running exec connection abruptly (no status, no close frame); returns how many.
    std::size_t killExecSessions();
    // Exec connections still being served.
    std::size_t openExecSessions() const;
    // A file of `size` bytes (a line of text repeated) that exec's `cat <path>` reads in every
    // container of the pod.
    void setPodFile(const std::string& namespaceName, const std::string& pod, const std::string& path,
                    std::uint64_t size);
    // Whether port-forward accepts SPDY tunnelled in a WebSocket (default on); off, kubectl falls back to
    // `Upgrade: SPDY/3.1`.
    void setPortForwardTunnel(bool accepted);
    // Starts the backend that a port-forward to this pod port reaches; a port without one gets error text.
    void setPortBackend(const std::string& namespaceName, const std::string& pod, std::uint16_t port, PortBackend backend);
    // Drops every running port-forward connection abruptly, closed or reset; returns how many.
    std::size_t killPortForwards(ConnectionDrop how = ConnectionDrop::close);
    std::size_t openPortForwards() const;

    // metrics.k8s.io: the usage reported for a pod's containers and for a node (objects without any are
    // not listed), and whether the API is there at all.
    void setPodUsage(const std::string& namespaceName, const std::string& pod, std::vector<ContainerUsage> containers);
    void setNodeUsage(const std::string& node, const std::string& cpu, const std::string& memory);
    void setMetricsState(MetricsState state);

    void stop();

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kubetest
