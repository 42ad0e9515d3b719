// The public settings of the pod subresources and the metrics API that a test chooses: log scripts,
// the exec subprotocol, port-forward backends and resource usage.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kubetest {

// What one container has logged, and what it logs while a client follows.
struct LogScript {
    // Already written: the last line just now, each earlier one `spacing` before it.
    std::vector<std::string> lines;
    std::chrono::seconds spacing{1};
    // Written afterwards, seen only by a request with follow=true, in this order:
    std::size_t tickLines = 0;                      // "tick 1", "tick 2", ..., one every `tickEvery`
    std::chrono::milliseconds tickEvery{50};
    std::function<std::string(std::size_t)> tickText; // the text of tick line n (from 1) in place of "tick n"
    std::size_t burstLines = 0;                     // "burst 1", ... all at once
    std::function<std::string(std::size_t)> burstText; // the text of burst line n (from 1) in place of "burst n"
    std::size_t longLineBytes = 0;                  // one line of this many "x"
    std::optional<std::string> finalPartial;        // a last line without its newline
    // After the last step the container still runs: the stream stays open until the client goes.
    bool keepOpen = false;
    // After the last step the connection is cut, the body left unfinished, as when a node goes away.
    bool dropAtEnd = false;
    // The log of the previous instance; none: previous=true answers 400.
    std::optional<std::vector<std::string>> previous;
};

// Which exec subprotocol the server picks among those offered.
enum class ExecProtocol {
    v5,     // v5.channel.k8s.io when offered, else v4.channel.k8s.io
    v4,     // v4.channel.k8s.io only
    none,   // completes the upgrade without choosing any subprotocol
};

// What a pod port forwards to: a server started in-process on 127.0.0.1.
struct PortBackend {
    // silent: accepts and reads, never answers (a handshake there waits for ever).
    enum class Kind { echo, http, tls, silent };
    // A chain presented instead of the default one to a client that sends this server name.
    struct Identity {
        std::string serverName;
        std::string chainPem;
        std::string keyPem;
    };
    Kind kind = Kind::echo;
    std::string body = "ok\n";                      // http and tls: the body of every answer (HTTP/1.1 200)
    std::string chainPem;                           // tls: the chain presented, leaf first
    std::string keyPem;                             // tls: the leaf's private key
    std::vector<Identity> byServerName;             // tls: chains chosen by the client's server name
    std::string contentType = "text/plain; charset=utf-8";

    static PortBackend echo() { return {}; }
    static PortBackend silent() { return make(Kind::silent, {}, {}, {}, {}); }
    static PortBackend http(std::string body) { return make(Kind::http, std::move(body), {}, {}, {}); }
    // An HTML page, as a web server in a pod answers.
    static PortBackend page(std::string html) {
        PortBackend backend = http(std::move(html));
        backend.contentType = "text/html; charset=utf-8";
        return backend;
    }
    static PortBackend tls(std::string chainPem, std::string keyPem, std::string body = "ok\n") {
        return make(Kind::tls, std::move(body), std::move(chainPem), std::move(keyPem), {});
    }
    // The default chain, and others by server name.
    static PortBackend tlsBySni(std::string chainPem, std::string keyPem, std::vector<Identity> byServerName) {
        return make(Kind::tls, "ok\n", std::move(chainPem), std::move(keyPem), std::move(byServerName));
    }

private:
    static PortBackend make(Kind kind, std::string body, std::string chainPem, std::string keyPem,
                            std::vector<Identity> byServerName) {
        PortBackend backend;
        backend.kind = kind;
        backend.body = std::move(body);
        backend.chainPem = std::move(chainPem);
        backend.keyPem = std::move(keyPem);
        backend.byServerName = std::move(byServerName);
        return backend;
    }
};

struct ContainerUsage {
    std::string name;
    std::string cpu;        // a quantity: "250m", "9559630n"
    std::string memory;     // "22244Ki"
};

// The metrics API as an aggregated API server: served, not registered (404) or failing (503).
enum class MetricsState { installed, notInstalled, unavailable };

// How the kill switch drops a running stream: closed (a FIN after what was sent), or reset (an RST),
// as a proxy or a node that goes away may do.
enum class ConnectionDrop { close, reset };

}  // namespace kubetest
