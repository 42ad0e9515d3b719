// The HTTP/1.1 client of one API server: a keep-alive pool of TLS (or plain) connections, same-origin
// redirects, gzip bodies and exchanges that can be abandoned at any moment.
//
// Every coroutine here runs on a serial executor chosen by the caller (a strand of the event-loop
// group, `makeStrand`, or a one-thread group of its own), and each exchange stays on the executor it
// was opened on. The connections themselves always live on the shared event-loop group.
#pragma once

#include "Dorvane/client/HttpRequest.h"
#include "Platform/kube/ClientConfiguration.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::client {

class TLSContextProvider;
class HttpExchange;
struct Connection;

struct HttpOrigin {
    std::string scheme; // "https" or "http"
    std::string host;   // without brackets
    std::uint16_t port = 443;
    std::string prefix; // the server URL's path, without a trailing slash

    bool tls() const { return scheme == "https"; }
    // The Host header value.
    std::string authority() const;
};

// Lets the owner of a request close its connection from outside (a deadline, a cancellation), so
// that a pending read or write ends at once. Used on the request's strand only.
class AbortHandle {
public:
    void abort();
    bool aborted() const { return aborted_; }
    // Lets go of the connection, which now belongs to a response handed to the caller.
    void release() { active_ = nullptr; }

private:
    friend class HttpClient;
    friend class HttpExchange;
    Connection* active_ = nullptr;
    bool aborted_ = false;
};

class HttpClient {
public:
    static constexpr int maximumRedirects = 5;

    HttpClient(kube::ClientConfiguration config, HttpOrigin origin, std::chrono::steady_clock::duration connectTimeout);
    ~HttpClient();

    // A new strand of the shared event-loop group for one request.
    static boost::asio::any_io_executor makeStrand();

    // Sends `request` and reads the response head. Redirects to the same origin (scheme, host and
    // port) are followed, at most five; a redirect elsewhere is handed back as it came, so that the
    // Authorization header and the client certificate never reach another origin.
    static boost::asio::awaitable<std::shared_ptr<HttpExchange>> send(std::shared_ptr<HttpClient> self,
                                                                     HttpRequest request,
                                                                     std::shared_ptr<AbortHandle> abort);

    // Closes the idle connections; connections in use close when their exchange ends.
    void shutdown();

    const HttpOrigin& origin() const { return origin_; }
    std::size_t idleConnections() const;

private:
    friend class HttpExchange;
    struct Pool;

    static boost::asio::awaitable<std::unique_ptr<Connection>> connect(std::shared_ptr<HttpClient> self,
                                                                       std::shared_ptr<AbortHandle> abort);
    std::unique_ptr<Connection> takeIdle();

    kube::ClientConfiguration config_;
    HttpOrigin origin_;
    std::chrono::steady_clock::duration connectTimeout_;
    std::shared_ptr<TLSContextProvider> tls_;
    std::shared_ptr<Pool> pool_;
};

// One response whose head has arrived; its body is read chunk by chunk.
class HttpExchange {
public:
    ~HttpExchange();

    unsigned status() const { return status_; }
    const HeaderList& headers() const { return headers_; }
    // The declared body length, when the body is not content-coded.
    std::optional<std::uint64_t> declaredLength() const { return declaredLength_; }

    // The next piece of the (decoded) body, at most about `maxBytes` + 1 bytes; none at the end, after
    // which a reusable connection goes back to the pool. Errors are HttpClientError.
    boost::asio::awaitable<std::optional<std::string>> readChunk(std::size_t maxBytes = SIZE_MAX);
    // Closes the connection now; a pending or later read fails (with a time-out error when
    // `timedOut`, else as cancelled).
    void abandon(bool timedOut = false);

private:
    friend class HttpClient;
    struct Reader;
    HttpExchange() = default;
    void finish(bool reusable);

    unsigned status_ = 0;
    HeaderList headers_;
    std::optional<std::uint64_t> declaredLength_;
    std::unique_ptr<Reader> reader_;
};

} // namespace dorvane::client
