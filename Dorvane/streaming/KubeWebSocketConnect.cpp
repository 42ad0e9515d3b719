// KubeWebSocket::connect and its request: the target, the headers, TLS and the upgrade answer.
#include "Dorvane/streaming/KubeWebSocket.h"

#include "Dorvane/client/Credentials.h"
#include "Dorvane/client/HttpClientError.h"
#include "Platform/async/RunOn.h"
#include "Dorvane/client/Utf8.h"
#include "Dorvane/streaming/BeastWebSocketChannel.h"
#include "Platform/async/PinnedLoopGroup.h"
#include "Platform/async/Sleep.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/url/parse.hpp>

#include <openssl/ssl.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace dorvane::streaming {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using client::HttpClientError;

namespace {

// The server URL cut into the parts an attempt needs: `host` goes bare to the resolver and the TLS
// setup, `authority()` to the handshake's host argument and the error texts, `prefix` in front of
// the request path.
struct Origin {
    bool tls = true;
    std::string host; // without brackets
    std::uint16_t port = KubeWebSocket::defaultTLSPort;
    std::string prefix; // the server URL's path, without a trailing slash

    std::string authority() const
    {
        // A colon in the bare host can only mean IPv6, which needs its brackets back before a
        // port: "::1" with 6443 gives "[::1]:6443". The port is written even when it is the
        // scheme's default.
        const bool v6 = host.find(':') != std::string::npos;
        return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
    }
};

// As the REST client reads the server URL: https unless it says http, its port or the scheme's.
std::optional<Origin> originOf(const std::string& server)
{
    const std::string text = server.find("://") == std::string::npos ? "https://" + server : server;
    auto url = boost::urls::parse_uri(text);
    if (!url)
        return std::nullopt;
    std::string scheme(url->scheme());
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (scheme != "https" && scheme != "http")
        return std::nullopt;
    Origin origin;
    origin.tls = scheme == "https";
    origin.host = std::string(url->encoded_host_address());
    if (origin.host.size() > 2 && origin.host.front() == '[')
        origin.host = origin.host.substr(1, origin.host.size() - 2);
    // port_number() also gives 0 for an empty port and for one that does not fit 16 bits, so
    // "host:" and "host:70000" are refused here instead of falling back to a default.
    if (origin.host.empty() || (url->has_port() && url->port_number() == 0))
        return std::nullopt;
    origin.port = url->has_port() ? url->port_number()
                                  : (origin.tls ? KubeWebSocket::defaultTLSPort : KubeWebSocket::defaultPlainPort);
    // The path is taken still encoded and is not encoded again later. Without its trailing slashes
    // it joins a path that starts with one: "/k8s/" becomes "/k8s", and a lone "/" becomes "".
    origin.prefix = std::string(url->encoded_path());
    while (!origin.prefix.empty() && origin.prefix.back() == '/')
        origin.prefix.pop_back();
    return origin;
}

constexpr char hexDigits[] = "0123456789ABCDEF";

void appendEscaped(std::string& out, unsigned char byte)
{
    out += '%';
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 15];
}

// The request path as the REST client sends it: what a path may hold stays, the rest is %XX.
std::string encodePath(const std::string& path)
{
    // "%" is not in the list, so `path` must arrive unencoded: "%20" would go out as "%2520". "?"
    // and "#" are escaped too, so a path cannot start a query or fragment.
    static constexpr std::string_view allowed = "-._~!$&'()*+,;=:@/";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || allowed.find(char(c)) != std::string_view::npos)
            out += char(c);
        else
            appendEscaped(out, c);
    }
    return out;
}

// Letters, marks and digits of any script and "-._~" stay; every other byte is %XX. Bytes that are
// not UTF-8 are escaped one by one.
std::string encodeQueryPart(std::string_view text)
{
    static constexpr std::string_view unreserved = "-._~";
    // The N mask covers every number category, not just decimal digits, so "½" stays as it is.
    constexpr auto kept = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;
    std::string out;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = std::int32_t(text.size());
    std::int32_t index = 0;
    while (index < length) {
        const std::int32_t start = index;
        UChar32 c;
        // U8_NEXT moves `index` past the whole sequence, which also guarantees that the loop
        // advances, and sets `c` negative for ill-formed bytes.
        U8_NEXT(bytes, index, length, c);
        // ASCII is judged apart from the Unicode categories. "&", "=", "+" and the space fail both
        // tests and are escaped, so a value cannot split its pair.
        const bool keep = c >= 0 && (c < 0x80 ? (std::isalnum(c) || unreserved.find(char(c)) != std::string_view::npos)
                                              : (U_GET_GC_MASK(c) & kept) != 0);
        if (keep)
            out.append(text.substr(std::size_t(start), std::size_t(index - start)));
        else
            for (std::int32_t i = start; i < index; ++i)
                appendEscaped(out, bytes[i]);
    }
    return out;
}

// The headers the system adds, in order, before the handshake headers Beast writes.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Runs as the handshake decorator, on the request Beast has already filled in. The handshake
// fields are lifted out and put back last with their values unchanged; Beast checks the server's
// accept value against the key it generated, so that key must survive the move.
void placeHeaders(websocket::request_type& request, const HeaderList& headers)
{
    HeaderList handshake;
    for (auto field : {http::field::upgrade, http::field::connection, http::field::sec_websocket_key,
                       http::field::sec_websocket_version}) {
        // Name and value are copied because the iterator's views die with the erase below.
        if (auto it = request.find(field); it != request.end())
            handshake.emplace_back(std::string(it->name_string()), std::string(it->value()));
        request.erase(field);
    }
    // insert, unlike set, keeps earlier fields of the same name, so a header that repeats is sent
    // in full.
    for (const auto& [name, value] : headers)
        request.insert(name, value);
    for (const auto& [name, value] : handshake)
        request.insert(name, value);
}

// Everything settled before the network is touched. The coroutines share it as const; `context`
// stays null for plain http.
struct Plan {
    Origin origin;
    std::string target;
    HeaderList headers;
    kube::ClientConfiguration config;
    std::shared_ptr<asio::ssl::context> context;
};

// What the watchdog closes when the attempt runs out of time or its caller goes.
struct Attempt {
    explicit Attempt(WebSocketExecutor executor) : resolver(executor) {}
    tcp::resolver resolver;
    // Empty until upgrade() has a channel. It hides whether the stream is TLS or plain, and it
    // holds the channel, which therefore lives at least as long as this function is kept.
    std::function<void()> closeSocket;
    // Set by open() once the connection is complete, so that the cancelled watchdog leaves the
    // socket alone.
    bool finished = false;

    void abort()
    {
        // Cancelling the resolver ends a pending lookup; closing the socket fails whichever
        // connect, TLS or upgrade step is pending after it.
        resolver.cancel();
        if (closeSocket)
            closeSocket();
    }
};

// Takes a fresh channel through TCP connect, TLS where the stream has it, and the upgrade. Errors
// arrive as values through as_tuple, so each step can throw its own error kind with the server's
// authority in the text.
template <typename Next>
asio::awaitable<KubeWebSocket::RawConnection> upgrade(std::shared_ptr<BeastWebSocketChannel<Next>> channel,
                                                      std::shared_ptr<Attempt> attempt, const Plan& plan,
                                                      tcp::resolver::results_type endpoints)
{
    const auto& origin = plan.origin;
    auto& socket = beast::get_lowest_layer(channel->stream());
    // Registered before the first wait, so there is no step at which the watchdog could not reach
    // the socket.
    attempt->closeSocket = [channel] { channel->closeSocket(); };

    socket.expires_after(KubeWebSocket::connectTimeout);
    auto [connectError, endpoint] = co_await socket.async_connect(endpoints, asio::as_tuple(asio::use_awaitable));
    (void)endpoint;
    // The stream's timer would otherwise stay armed and end later reads and writes of a healthy
    // connection. From here on the watchdog alone bounds the attempt.
    socket.expires_never();
    if (connectError == beast::error::timeout)
        throw HttpClientError(HttpClientError::Kind::timedOut,
                              "Could not connect to " + origin.authority() + ": the connection timed out.");
    if (connectError)
        throw HttpClientError(HttpClientError::Kind::connect,
                              "Could not connect to " + origin.authority() + ": " + connectError.message() + ".",
                              connectError);
    socket.socket().set_option(tcp::no_delay(true));

    if constexpr (BeastWebSocketChannel<Next>::tls) {
        auto* ssl = channel->next().native_handle();
        // ALPN wire form: a length byte, 8, then the eight characters. `sizeof alpn - 1` drops the
        // literal's closing zero and passes 9 bytes. Only HTTP/1.1 is offered because this upgrade
        // does not exist in HTTP/2.
        static constexpr unsigned char alpn[] = "\x08http/1.1";
        try {
            // Unlike most OpenSSL calls, this one returns 0 on success.
            if (SSL_set_alpn_protos(ssl, alpn, sizeof alpn - 1) != 0)
                throw std::runtime_error("the application protocol was refused");
            client::prepareTLSConnection(ssl, plan.config, origin.host);
        } catch (const std::exception& e) {
            throw HttpClientError(HttpClientError::Kind::tls, std::string("TLS setup failed: ") + e.what());
        }
        auto [handshakeError] =
            co_await channel->next().async_handshake(asio::ssl::stream_base::client, asio::as_tuple(asio::use_awaitable));
        if (handshakeError)
            throw HttpClientError(HttpClientError::Kind::tls,
                                  "The TLS handshake with " + origin.authority() + " failed: " +
                                      handshakeError.message() + ".",
                                  handshakeError);
    }

    auto& ws = channel->stream();
    // Must be set before async_handshake, which builds the request and calls the decorator. The
    // headers are captured by copy, so the stream does not depend on the plan's lifetime.
    ws.set_option(websocket::stream_base::decorator(
        [headers = plan.headers](websocket::request_type& request) { placeHeaders(request, headers); }));
    websocket::response_type response;
    auto [upgradeError] =
        co_await ws.async_handshake(response, origin.authority(), plan.target, asio::as_tuple(asio::use_awaitable));
    // The server answered with something other than 101, so its status and body explain the
    // refusal better than the error code does.
    if (upgradeError == websocket::error::upgrade_declined) {
        channel->closeSocket();
        const std::string& body = response.body();
        // The body is cut by bytes before decoding; a character split at byte 4096 is left to the
        // lossy decoder.
        throw WebSocketError::upgradeDeclined(
            response.result_int(),
            client::decodeUtf8Lossy(std::string_view(body).substr(0, KubeWebSocket::declinedBodyBytes)));
    }
    // Also reached when the watchdog closes the socket during the upgrade; connectHere() then
    // reports the time-out or cancellation instead of this error.
    if (upgradeError)
        throw HttpClientError(HttpClientError::Kind::protocol,
                              "The WebSocket upgrade with " + origin.authority() + " failed: " +
                                  upgradeError.message() + ".",
                              upgradeError);
    channel->configureOpen(KubeWebSocket::maximumMessageBytes);

    KubeWebSocket::RawConnection connection;
    if (auto it = response.find(http::field::sec_websocket_protocol); it != response.end())
        connection.negotiatedSubprotocol = std::string(it->value());
    connection.channel = std::make_shared<WebSocketChannel>(channel);
    co_return connection;
}

// The working half of the race in connectHere(): resolves the name, then picks the stream type,
// since TLS and plain channels are different template instances.
asio::awaitable<KubeWebSocket::RawConnection> open(WebSocketExecutor executor, std::shared_ptr<Attempt> attempt,
                                                   std::shared_ptr<const Plan> plan)
{
    const auto& origin = plan->origin;
    auto [resolveError, endpoints] = co_await attempt->resolver.async_resolve(
        origin.host, std::to_string(origin.port), asio::as_tuple(asio::use_awaitable));
    if (resolveError)
        throw HttpClientError(HttpClientError::Kind::connect,
                              "Could not resolve " + origin.host + ": " + resolveError.message() + ".", resolveError);
    KubeWebSocket::RawConnection connection;
    if (origin.tls) {
        auto channel = std::make_shared<BeastWebSocketChannel<TLSWebSocketStream>>(executor, plan->context,
                                                                                   origin.authority());
        connection = co_await upgrade(std::move(channel), attempt, *plan, endpoints);
    } else {
        auto channel = std::make_shared<BeastWebSocketChannel<PlainWebSocketStream>>(executor, nullptr,
                                                                                     origin.authority());
        connection = co_await upgrade(std::move(channel), attempt, *plan, endpoints);
    }
    // Must precede the return: this coroutine's end cancels the watchdog, whose handler would
    // otherwise close the connection just opened.
    attempt->finished = true;
    co_return connection;
}

// The limit runs from the start of the lookup, so it covers the TCP connect as well: with 5 s it
// ends a connect before the 10 s of `connectTimeout`.
asio::awaitable<void> watchdog(std::shared_ptr<Attempt> attempt, std::chrono::steady_clock::duration limit)
{
    try {
        co_await async::sleepFor(limit);
    } catch (...) {
        // The sleep was cut short, because open() ended or the caller was cancelled. If open() did
        // not succeed, whatever it left open is closed here.
        if (!attempt->finished)
            attempt->abort();
        throw;
    }
    attempt->abort();
}

asio::awaitable<KubeWebSocket::RawConnection> connectHere(WebSocketExecutor executor, std::shared_ptr<const Plan> plan,
                                                          std::chrono::steady_clock::duration answerDeadline)
{
    auto attempt = std::make_shared<Attempt>(executor);
    // The first coroutine to end cancels the other, but the group completes only after both have
    // ended, so neither still uses `attempt` below.
    auto [order, openError, connection, watchdogError] =
        co_await asio::experimental::make_parallel_group(
            asio::co_spawn(executor, open(executor, attempt, plan), asio::deferred),
            asio::co_spawn(executor, watchdog(attempt, answerDeadline), asio::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    // Checked first, because a cancelled caller also makes both coroutines fail, and those errors
    // would hide the real reason.
    if (async::isCancelled(co_await asio::this_coro::cancellation_state))
        throw boost::system::system_error(asio::error::operation_aborted);
    // order[0] is the index of the coroutine that ended first: 0 is open(), 1 the watchdog. When
    // the watchdog won, the outcome of open() is ignored as a mere result of the abort.
    if (order[0] == 0) {
        if (openError)
            std::rethrow_exception(openError);
        co_return std::move(connection);
    }
    if (watchdogError)
        std::rethrow_exception(watchdogError);
    // Whole seconds, rounded down: a deadline of 1500 ms reads "1 s".
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(answerDeadline).count();
    throw HttpClientError(HttpClientError::Kind::timedOut, "The WebSocket upgrade with " + plan->origin.authority() +
                                                               " did not finish within " + std::to_string(seconds) +
                                                               " s.");
}

} // namespace

// {{"command", "ls"}, {"command", "-l"}} gives "?command=ls&command=-l". An empty `out` marks the
// first pair reliably, since even a pair of empty strings writes "?=".
std::string KubeWebSocket::encodeQuery(const QueryItems& query)
{
    std::string out;
    for (const auto& [name, value] : query) {
        out += out.empty() ? "?" : "&";
        out += encodeQueryPart(name) + "=" + encodeQueryPart(value);
    }
    return out;
}

bool KubeWebSocket::isIPLiteral(std::string_view host)
{
    boost::system::error_code ec;
    asio::ip::make_address(std::string(host), ec);
    return !ec;
}

asio::awaitable<KubeWebSocket::RawConnection> KubeWebSocket::connect(kube::ClientConfiguration config,
                                                                     std::string path, QueryItems query,
                                                                     std::vector<std::string> subprotocols,
                                                                     std::chrono::steady_clock::duration answerDeadline)
{
    // URL and path are checked before any credential work, so a bad URL never starts a plugin. A
    // path without its leading slash would run into the prefix.
    auto origin = originOf(config.server);
    if (!origin || path.empty() || path.front() != '/')
        throw WebSocketError::badURL(path);
    auto plan = std::make_shared<Plan>();
    plan->origin = std::move(*origin);
    // The request path goes after the server's own path prefix, as for the REST client.
    plan->target = plan->origin.prefix + encodePath(path) + encodeQuery(query);
    // The order of these additions is the order in which placeHeaders() inserts them.
    if (auto authorization = co_await client::makeAuthorizationHeader(config))
        plan->headers.emplace_back("Authorization", std::move(*authorization));
    for (auto& header : client::impersonationHeaders(config))
        plan->headers.push_back(std::move(header));
    if (!subprotocols.empty()) {
        std::string offer;
        for (const auto& name : subprotocols)
            offer += (offer.empty() ? "" : ", ") + name;
        plan->headers.emplace_back("Sec-WebSocket-Protocol", std::move(offer));
    }
    if (plan->origin.tls) {
        client::TLSContextProvider provider(config);
        plan->context = co_await provider.current();
    }
    // Moved last, since the header and TLS steps above still read `config`.
    plan->config = std::move(config);
    // The connection lives on one loop of one thread, its opening steps as well as its traffic.
    auto executor = async::PinnedLoopGroup::shared().next().get_executor();
    // Named: GCC 12 destroys a temporary inside a co_await expression twice.
    auto operation = async::runOn(executor, connectHere(executor, std::move(plan), answerDeadline));
    co_return co_await std::move(operation);
}

} // namespace dorvane::streaming
