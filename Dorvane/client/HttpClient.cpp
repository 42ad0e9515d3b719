#include "Dorvane/client/HttpClient.h"

#include "Dorvane/client/Credentials.h"
#include "Dorvane/client/GzipStreamDecoder.h"
#include "Dorvane/client/HttpClientError.h"
#include "Platform/async/EventLoopGroup.h"
#include "Platform/async/PinnedLoopGroup.h"
#include "Platform/tls/TlsStream.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <sys/socket.h>

#include <array>
#include <utility>
#include <variant>

namespace dorvane::client {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using TlsStream = tls::TlsStream<tcp::socket>;

struct Connection {
    std::variant<tcp::socket, TlsStream> stream;
    boost::beast::flat_buffer buffer;
    std::shared_ptr<asio::ssl::context> tlsContext; // outlives the stream that uses it
    bool reused = false;

    explicit Connection(tcp::socket socket) : stream(std::move(socket)) {}
    Connection(asio::any_io_executor executor, std::shared_ptr<asio::ssl::context> context)
        : stream(std::in_place_type<TlsStream>, executor, *context), tlsContext(std::move(context))
    {
    }

    tcp::socket& socket()
    {
        if (auto* tls = std::get_if<TlsStream>(&stream))
            return tls->next_layer();
        return std::get<tcp::socket>(stream);
    }

    void close()
    {
        boost::system::error_code ignored;
        socket().shutdown(tcp::socket::shutdown_both, ignored);
        socket().close(ignored);
    }

    // Whether an idle connection can carry another request. A server or proxy that closed it for
    // being idle has sent FIN, over TLS after a close_notify. On TLS, unread bytes (in the socket,
    // or taken in already by the stream) may instead be a session ticket, so they are read through
    // TLS (without blocking) to tell the two apart.
    bool usableAfterIdle()
    {
        if (!socket().is_open())
            return false;
        char byte;
        const auto n = ::recv(socket().native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        auto* tls = std::get_if<TlsStream>(&stream);
        if (!tls)
            return n < 0; // closed, or bytes nobody asked for on plain HTTP
        if (n == 0)
            return false;
        if (n < 0 && !tls->hasBufferedInput())
            return true;
        boost::system::error_code error;
        socket().non_blocking(true, error);
        std::array<char, 256> unasked;
        const std::size_t read = error ? 0 : tls->read_some(asio::buffer(unasked), error);
        // Nothing to read once the ticket is taken in; a close_notify reads as end of stream.
        const bool usable = read == 0 && error == asio::error::would_block;
        socket().non_blocking(false, error);
        return usable;
    }
};

struct HttpClient::Pool {
    std::mutex mutex;
    std::vector<std::unique_ptr<Connection>> idle;
    bool closed = false;
    static constexpr std::size_t maximumIdle = 16;

    void put(std::unique_ptr<Connection> connection)
    {
        std::lock_guard lock(mutex);
        if (closed || idle.size() >= maximumIdle) {
            connection->close();
            return;
        }
        connection->reused = true;
        idle.push_back(std::move(connection));
    }
};

struct HttpExchange::Reader {
    std::unique_ptr<Connection> connection;
    std::weak_ptr<HttpClient::Pool> pool;
    std::shared_ptr<AbortHandle> abort;
    http::response_parser<http::buffer_body> parser;
    std::unique_ptr<GzipStreamDecoder> gzip;
    std::vector<char> buffer = std::vector<char>(64 * 1024);
    bool done = false;
    bool timedOut = false;
    boost::system::error_code deferredError; // met after bytes that were handed over first
};

std::string HttpOrigin::authority() const
{
    const bool ipv6 = host.find(':') != std::string::npos;
    const std::string name = ipv6 ? "[" + host + "]" : host;
    const bool defaultPort = (tls() && port == 443) || (!tls() && port == 80);
    return defaultPort ? name : name + ":" + std::to_string(port);
}

void AbortHandle::abort()
{
    aborted_ = true;
    if (active_)
        active_->close();
}

HttpClient::HttpClient(kube::ClientConfiguration config, HttpOrigin origin,
                       std::chrono::steady_clock::duration connectTimeout)
    : config_(std::move(config)), origin_(std::move(origin)), connectTimeout_(connectTimeout),
      tls_(std::make_shared<TLSContextProvider>(config_)), pool_(std::make_shared<Pool>())
{
}

HttpClient::~HttpClient() { shutdown(); }

asio::any_io_executor HttpClient::makeStrand()
{
    return async::EventLoopGroup::shared().makeStrand();
}

void HttpClient::shutdown()
{
    std::vector<std::unique_ptr<Connection>> idle;
    {
        std::lock_guard lock(pool_->mutex);
        pool_->closed = true;
        idle.swap(pool_->idle);
    }
    for (auto& connection : idle)
        connection->close();
}

std::size_t HttpClient::idleConnections() const
{
    std::lock_guard lock(pool_->mutex);
    return pool_->idle.size();
}

namespace {
// Where the connections of a request made on this thread live: on the stream loop it runs, if it
// runs one, so that a stream's reads wake no other thread; else on the shared group. Both last
// as long as the process, and so outlive any pooled connection.
asio::any_io_executor connectionHome()
{
    if (auto* loop = async::PinnedLoopGroup::sharedLoopOfThisThread())
        return loop->get_executor();
    return async::EventLoopGroup::shared().executor();
}
} // namespace

std::unique_ptr<Connection> HttpClient::takeIdle()
{
    // A stream loop takes only its own connections; other requests take any, so none is left over.
    const bool onStreamLoop = async::PinnedLoopGroup::sharedLoopOfThisThread() != nullptr;
    const auto home = connectionHome();
    std::lock_guard lock(pool_->mutex);
    for (auto at = pool_->idle.size(); at-- > 0;) {
        if (onStreamLoop && pool_->idle[at]->socket().get_executor() != home)
            continue;
        auto connection = std::move(pool_->idle[at]);
        pool_->idle.erase(pool_->idle.begin() + std::ptrdiff_t(at));
        if (connection->usableAfterIdle())
            return connection;
        connection->close();
    }
    return nullptr;
}

namespace {

std::string endpointText(const HttpOrigin& origin) { return origin.host + ":" + std::to_string(origin.port); }

bool isRedirect(unsigned status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The target of a Location on the same origin, or none when it points elsewhere or cannot be read.
std::optional<std::string> sameOriginTarget(const HttpOrigin& origin, const std::string& currentTarget,
                                            const std::string& location)
{
    const std::string baseText = origin.scheme + "://" + origin.authority() + currentTarget;
    auto base = boost::urls::parse_uri(baseText); // a view: the text must outlive it
    auto reference = boost::urls::parse_uri_reference(location);
    if (!base || !reference)
        return std::nullopt;
    boost::urls::url resolved;
    if (!boost::urls::resolve(*base, *reference, resolved))
        return std::nullopt;
    std::string scheme(resolved.scheme());
    for (auto& c : scheme)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    std::uint16_t port = resolved.has_port() ? resolved.port_number() : (scheme == "https" ? 443 : 80);
    std::string host(resolved.encoded_host_address());
    if (!host.empty() && host.front() == '[')
        host = host.substr(1, host.size() - 2);
    if (scheme != origin.scheme || !boost::beast::iequals(host, origin.host) || port != origin.port)
        return std::nullopt;
    std::string target(resolved.encoded_path());
    if (target.empty())
        target = "/";
    if (resolved.has_query())
        target += "?" + std::string(resolved.encoded_query());
    return target;
}

template <typename Operation>
auto onStream(Connection& connection, Operation&& operation)
{
    return std::visit([&](auto& stream) { return operation(stream); }, connection.stream);
}

HttpClientError ioError(const HttpOrigin& origin, const char* doing, const boost::system::error_code& code)
{
    return HttpClientError(HttpClientError::Kind::closed,
                           std::string("The connection to ") + endpointText(origin) + " failed while " + doing + ": " +
                               code.message() + ".",
                           code);
}

} // namespace

asio::awaitable<std::unique_ptr<Connection>> HttpClient::connect(std::shared_ptr<HttpClient> self,
                                                                 std::shared_ptr<AbortHandle> abort)
{
    auto executor = co_await asio::this_coro::executor;
    const auto& origin = self->origin_;
    tcp::resolver resolver(executor);
    auto [resolveError, endpoints] = co_await resolver.async_resolve(origin.host, std::to_string(origin.port),
                                                                     asio::as_tuple(asio::use_awaitable));
    if (resolveError)
        throw HttpClientError(HttpClientError::Kind::connect,
                              "Could not resolve " + origin.host + ": " + resolveError.message() + ".", resolveError);

    // Never on the request's own executor, which a pooled connection may outlive.
    auto io = connectionHome();
    std::unique_ptr<Connection> connection;
    if (origin.tls())
        connection = std::make_unique<Connection>(io, co_await self->tls_->current());
    else
        connection = std::make_unique<Connection>(tcp::socket(io));
    abort->active_ = connection.get();
    // However this coroutine ends (a cancellation unwinds it from any wait), the handle must not
    // keep pointing at the connection it frees; the caller points it at the returned one again.
    struct ForgetOnExit {
        AbortHandle& abort;
        ~ForgetOnExit() { abort.active_ = nullptr; }
    } forget{*abort};
    if (abort->aborted())
        connection->close();

    asio::steady_timer timer(executor, self->connectTimeout_);
    auto [order, connectError, endpoint, timerError] =
        co_await asio::experimental::make_parallel_group(
            asio::async_connect(connection->socket(), endpoints, asio::deferred), timer.async_wait(asio::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    (void)endpoint;
    (void)timerError;
    if (order[0] == 1) {
        throw HttpClientError(HttpClientError::Kind::timedOut,
                              "Could not connect to " + endpointText(origin) + ": the connection timed out.");
    }
    if (connectError) {
        throw HttpClientError(HttpClientError::Kind::connect,
                              "Could not connect to " + endpointText(origin) + ": " + connectError.message() + ".",
                              connectError);
    }
    connection->socket().set_option(tcp::no_delay(true));

    if (auto* tls = std::get_if<TlsStream>(&connection->stream)) {
        try {
            prepareTLSConnection(tls->native_handle(), self->config_, origin.host);
        } catch (const std::exception& e) {
            throw HttpClientError(HttpClientError::Kind::tls, std::string("TLS setup failed: ") + e.what());
        }
        auto [handshakeError] =
            co_await tls->async_handshake(asio::ssl::stream_base::client, asio::as_tuple(asio::use_awaitable));
        if (handshakeError) {
            throw HttpClientError(HttpClientError::Kind::tls,
                                  "The TLS handshake with " + endpointText(origin) +
                                      " failed: " + handshakeError.message() + ".",
                                  handshakeError);
        }
    }
    co_return connection;
}

asio::awaitable<std::shared_ptr<HttpExchange>> HttpClient::send(std::shared_ptr<HttpClient> self, HttpRequest request,
                                                                std::shared_ptr<AbortHandle> abort)
{
    for (int redirects = 0;; ++redirects) {
        http::request<http::string_body> message;
        message.method(request.method);
        message.target(request.target);
        message.version(11);
        message.set(http::field::host, self->origin_.authority());
        for (const auto& [name, value] : request.headers)
            message.insert(name, value);
        if (!request.header("Accept-Encoding"))
            message.set(http::field::accept_encoding, "gzip");
        if (request.body) {
            message.body() = *request.body;
            message.prepare_payload();
        }

        // A reused connection the server closed just as it was taken is retried once, on a new
        // connection (the other idle ones may have gone in the same idle timeout): any request
        // when not one byte of it was sent, a request safe to send twice also after that.
        const bool idempotent = request.method == http::verb::get || request.method == http::verb::head;
        std::shared_ptr<HttpExchange> exchange;
        for (int attempt = 0; !exchange; ++attempt) {
            auto connection = attempt == 0 ? self->takeIdle() : nullptr;
            if (!connection) {
                try {
                    connection = co_await connect(self, abort);
                } catch (const HttpClientError& error) {
                    throw error.sentNothing();
                }
            }
            abort->active_ = connection.get();
            // Unless the connection was handed to the response, the handle lets go of it with this attempt.
            struct ForgetUnlessHandedOver {
                AbortHandle& abort;
                const std::unique_ptr<Connection>& connection;
                ~ForgetUnlessHandedOver()
                {
                    if (connection && abort.active_ == connection.get())
                        abort.active_ = nullptr;
                }
            } forget{*abort, connection};
            if (abort->aborted())
                connection->close();
            const bool reused = connection->reused;

            auto [writeError, written] = co_await onStream(*connection, [&](auto& stream) {
                return http::async_write(stream, message, asio::as_tuple(asio::use_awaitable));
            });
            auto reader = std::make_unique<HttpExchange::Reader>();
            reader->parser.body_limit(boost::none);
            boost::system::error_code readError = writeError;
            if (!writeError) {
                auto [headError, read] = co_await onStream(*connection, [&](auto& stream) {
                    return http::async_read_header(stream, connection->buffer, reader->parser,
                                                   asio::as_tuple(asio::use_awaitable));
                });
                (void)read;
                readError = headError;
            }
            if (readError) {
                connection->close();
                if (abort->aborted())
                    throw boost::system::system_error(asio::error::operation_aborted);
                const bool stale = reused && (readError == http::error::end_of_stream || readError == asio::error::eof ||
                                              readError == asio::error::connection_reset ||
                                              readError == asio::error::broken_pipe ||
                                              readError == asio::ssl::error::stream_truncated);
                if (stale && attempt == 0 && (idempotent || (writeError && written == 0)))
                    continue;
                const HttpClientError failure =
                    ioError(self->origin_, writeError ? "sending the request" : "reading the response", readError);
                if (writeError && written == 0)
                    throw failure.sentNothing();
                throw failure;
            }

            exchange = std::shared_ptr<HttpExchange>(new HttpExchange());
            const auto& head = reader->parser.get();
            exchange->status_ = head.result_int();
            for (const auto& field : head)
                exchange->headers_.emplace_back(std::string(field.name_string()), std::string(field.value()));
            const auto encoding = head[http::field::content_encoding];
            if (boost::beast::iequals(encoding, "gzip") || boost::beast::iequals(encoding, "x-gzip"))
                reader->gzip = std::make_unique<GzipStreamDecoder>();
            else if (reader->parser.content_length())
                exchange->declaredLength_ = *reader->parser.content_length();
            reader->connection = std::move(connection);
            reader->pool = self->pool_;
            reader->abort = abort;
            exchange->reader_ = std::move(reader);
        }

        const auto* location = findHeader(exchange->headers_, "Location");
        if (!isRedirect(exchange->status_) || !location || redirects >= maximumRedirects)
            co_return exchange;
        auto target = sameOriginTarget(self->origin_, request.target, *location);
        if (!target)
            co_return exchange;

        // Drain the redirect's own body so that its connection can be reused.
        std::size_t drained = 0;
        while (auto chunk = co_await exchange->readChunk(1024 * 1024)) {
            drained += chunk->size();
            if (drained > 1024 * 1024) {
                exchange->abandon();
                break;
            }
        }
        const unsigned status = exchange->status_;
        exchange.reset();
        request.target = *target;
        // As browsers do: 303, and 301 or 302 after a POST, continue as a GET without a body.
        if (status == 303 || ((status == 301 || status == 302) && request.method == http::verb::post)) {
            if (request.method != http::verb::head)
                request.method = http::verb::get;
            request.body.reset();
            std::erase_if(request.headers,
                          [](const auto& header) { return boost::beast::iequals(header.first, "Content-Type"); });
        }
    }
}

HttpExchange::~HttpExchange()
{
    if (reader_ && reader_->connection) {
        if (reader_->abort && reader_->abort->active_ == reader_->connection.get())
            reader_->abort->active_ = nullptr;
        reader_->connection->close();
    }
}

void HttpExchange::abandon(bool timedOut)
{
    if (reader_ && reader_->connection) {
        reader_->timedOut = reader_->timedOut || timedOut;
        reader_->connection->close();
    }
}

void HttpExchange::finish(bool reusable)
{
    reader_->done = true;
    if (!reader_->connection)
        return;
    if (reader_->abort && reader_->abort->active_ == reader_->connection.get())
        reader_->abort->active_ = nullptr;
    auto pool = reader_->pool.lock();
    if (reusable && pool && reader_->connection->socket().is_open())
        pool->put(std::move(reader_->connection));
    else
        reader_->connection->close();
    reader_->connection.reset();
}

namespace {

// True when more bytes of the response have come: decrypted or whole records taken in by the TLS
// stream, or bytes waiting in the socket. (Bytes left in the connection's buffer do not count: the parser has taken all it can of
// them, and the rest, a cut chunk header, say, waits for bytes that may be long in coming.)
bool moreReady(Connection& connection)
{
    if (auto* tls = std::get_if<TlsStream>(&connection.stream); tls && tls->hasBufferedInput())
        return true;
    boost::system::error_code error;
    return connection.socket().available(error) > 0 && !error;
}

// Reads into the connection's buffer what has come already, never waiting for the network; 0 with
// would_block when that is nothing. Ready bytes need not be data: a TLS record may carry none (a
// session ticket, a key update), and a read of it alone would wait for the server's next bytes.
std::size_t readWithoutWaiting(Connection& connection, boost::system::error_code& error)
{
    connection.socket().non_blocking(true, error);
    if (error)
        return 0;
    const auto space = connection.buffer.prepare(64 * 1024);
    const std::size_t read = onStream(connection, [&](auto& stream) { return stream.read_some(space, error); });
    connection.buffer.commit(read);
    boost::system::error_code ignored;
    connection.socket().non_blocking(false, ignored);
    return read;
}

} // namespace

asio::awaitable<std::optional<std::string>> HttpExchange::readChunk(std::size_t maxBytes)
{
    auto& reader = *reader_;
    // A plain body's bytes gather in `reader.buffer` while more of them are already here, so that a
    // fast stream is handed over in large pieces and a quiet one as soon as anything comes.
    const std::size_t room =
        reader.gzip ? reader.buffer.size() : std::min(reader.buffer.size(), std::max<std::size_t>(maxBytes, 1));
    // An inflated piece is at most a buffer long, as a plain one is: a large body then passes in
    // pieces the allocator reuses, never one growing string.
    const std::size_t inflated = std::min(maxBytes, reader.buffer.size());
    std::size_t filled = 0;
    auto fail = [&](const boost::system::error_code& error) {
        reader.connection->close();
        finish(false);
        if (reader.timedOut)
            throw HttpClientError(HttpClientError::Kind::timedOut, "The request timed out.", error);
        if (error == asio::error::operation_aborted)
            throw boost::system::system_error(error);
        throw HttpClientError(HttpClientError::Kind::closed,
                              "The response body could not be read: " + error.message() + ".", error);
    };
    if (auto error = std::exchange(reader.deferredError, {}))
        fail(error);
    for (;;) {
        if (reader.done)
            co_return std::nullopt;
        if (reader.gzip && reader.gzip->hasPending()) {
            auto decoded = reader.gzip->feed({}, inflated);
            if (!decoded.empty())
                co_return decoded;
        }
        if (reader.parser.is_done()) {
            if (reader.gzip)
                reader.gzip->finish();
            finish(reader.parser.keep_alive());
            co_return std::nullopt;
        }
        if (!reader.connection) {
            if (reader.timedOut)
                throw HttpClientError(HttpClientError::Kind::timedOut, "The request timed out.");
            throw HttpClientError(HttpClientError::Kind::closed, "The connection was closed before the body ended.");
        }
        auto& body = reader.parser.get().body();
        body.data = reader.buffer.data() + filled;
        body.size = room - filled;
        auto [error, read] = co_await onStream(*reader.connection, [&](auto& stream) {
            // read_some: a quiet stream (a watch) must hand over what has come, not wait to fill the buffer.
            return http::async_read_some(stream, reader.connection->buffer, reader.parser,
                                    asio::as_tuple(asio::use_awaitable));
        });
        (void)read;
        if (error == http::error::need_buffer)
            error = {};
        const std::size_t produced = room - filled - body.size;
        if (error && !reader.gzip && filled + produced > 0) {
            reader.deferredError = error;
            co_return std::string(reader.buffer.data(), filled + produced);
        }
        if (error)
            fail(error);
        if (reader.gzip) {
            if (produced == 0)
                continue;
            auto decoded = reader.gzip->feed(std::string_view(reader.buffer.data(), produced), inflated);
            if (!decoded.empty())
                co_return decoded;
            continue;
        }
        filled += produced;
        for (;;) {
            // What the reads brought beyond the body buffer's room is parsed at once, without a wait.
            while (filled < room && !reader.parser.is_done() && reader.connection->buffer.size() > 0) {
                body.data = reader.buffer.data() + filled;
                body.size = room - filled;
                boost::system::error_code parseError;
                const std::size_t used = reader.parser.put(reader.connection->buffer.data(), parseError);
                reader.connection->buffer.consume(used);
                const std::size_t parsed = room - filled - body.size;
                filled += parsed;
                if (parseError == http::error::need_buffer)
                    parseError = {};
                if (parseError == http::error::need_more || (!parseError && used == 0 && parsed == 0))
                    break;
                if (parseError && filled > 0) {
                    reader.deferredError = parseError;
                    co_return std::string(reader.buffer.data(), filled);
                }
                if (parseError)
                    fail(parseError);
            }
            if (filled == 0 || filled >= room || reader.parser.is_done() || !moreReady(*reader.connection))
                break;
            // More has come: taken without a wait, so that bytes already decoded are never held
            // back for the server's next ones. An end of stream is met again by the next read.
            boost::system::error_code readyError;
            if (readWithoutWaiting(*reader.connection, readyError) == 0) {
                if (readyError && readyError != asio::error::would_block && readyError != asio::error::eof)
                    reader.deferredError = readyError;
                break;
            }
        }
        if (filled > 0)
            co_return std::string(reader.buffer.data(), filled);
    }
}

} // namespace dorvane::client
