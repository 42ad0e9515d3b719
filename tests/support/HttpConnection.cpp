#include "tests/support/HttpConnection.h"

#include "tests/support/ApiHandler.h"
#include "tests/support/Gzip.h"
#include "tests/support/Json.h"
#include "tests/support/WatchEncoder.h"
#include "tests/support/subresources/ResponseStream.h"
#include "tests/support/subresources/UpgradeSession.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <sys/socket.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <deque>
#include <mutex>

namespace kubetest {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

std::string percentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::map<std::string, std::string> parseQuery(std::string_view query) {
    std::map<std::string, std::string> out;
    std::size_t start = 0;
    while (start < query.size()) {
        auto amp = query.find('&', start);
        auto item = query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        start = amp == std::string_view::npos ? query.size() : amp + 1;
        if (item.empty()) continue;
        auto eq = item.find('=');
        out[percentDecode(item.substr(0, eq), true)] =
            eq == std::string_view::npos ? std::string() : percentDecode(item.substr(eq + 1), true);
    }
    return out;
}

std::string httpDate() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buffer;
}

std::string chunk(std::string_view data) {
    char size[20];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    std::string out = size;
    out.append(data);
    out += "\r\n";
    return out;
}

// The pending changes of one watch, filled by the store's listener on any thread.
struct WatchQueue {
    std::mutex mutex;
    std::deque<Change> changes;
    bool overflowed = false;   // more changes waited than the backlog limit allows: the watch ends
};

}  // namespace

HttpConnection::HttpConnection(ServerState& state, asio::ssl::context& tls, asio::ip::tcp::socket socket)
    : state_(state), stream_(std::move(socket), tls), wake_(stream_.get_executor()) {}

void HttpConnection::start() {
    asio::co_spawn(stream_.get_executor(), [self = shared_from_this()]() { return self->run(); }, asio::detached);
}

void HttpConnection::close() {
    asio::post(stream_.get_executor(), [self = shared_from_this()] { self->abort(); });
}

void HttpConnection::wake() {
    asio::post(stream_.get_executor(), [self = shared_from_this()] { self->wake_.cancel(); });
}

void HttpConnection::abort() {
    closed_ = true;
    wake_.cancel();
    boost::system::error_code ignored;
    beast::get_lowest_layer(stream_).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(stream_).socket().close(ignored);
}

std::optional<UserInfo> HttpConnection::certificateUser() {
    X509* cert = SSL_get0_peer_certificate(stream_.native_handle());
    if (!cert || SSL_get_verify_result(stream_.native_handle()) != X509_V_OK) return std::nullopt;
    UserInfo user;
    X509_NAME* subject = X509_get_subject_name(cert);
    for (int i = 0; i < X509_NAME_entry_count(subject); ++i) {
        X509_NAME_ENTRY* entry = X509_NAME_get_entry(subject, i);
        int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry));
        unsigned char* text = nullptr;
        int length = ASN1_STRING_to_UTF8(&text, X509_NAME_ENTRY_get_data(entry));
        if (length < 0) continue;
        std::string value(reinterpret_cast<char*>(text), static_cast<std::size_t>(length));
        OPENSSL_free(text);
        if (nid == NID_commonName) user.name = value;
        else if (nid == NID_organizationName) user.groups.push_back(value);
    }
    if (user.name.empty()) return std::nullopt;
    return user;
}

asio::awaitable<bool> HttpConnection::write(std::string_view bytes, std::string_view more) {
    if (closed_) co_return false;
    boost::system::error_code ec;
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(bytes.data(), bytes.size()),
                                                    asio::buffer(more.data(), more.size())};
    co_await asio::async_write(stream_, buffers, asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec && !closed_;
}

asio::awaitable<void> HttpConnection::waitForPeer(std::chrono::milliseconds limit) {
    // Waits until the peer goes (or `limit` passes when it is not zero), reading nothing it sends.
    if (limit.count() > 0) {
        wake_.expires_after(limit);
        boost::system::error_code ec;
        co_await wake_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        co_return;
    }
    char byte;
    while (!closed_) {
        boost::system::error_code ec;
        co_await stream_.async_read_some(asio::buffer(&byte, 1), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) break;
    }
}

std::string HttpConnection::head(int status, const std::string& contentType,
                                 const std::vector<std::pair<std::string, std::string>>& extra,
                                 const std::optional<Fault>& fault) const {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " +
                      std::string(http::obsolete_reason(static_cast<http::status>(status))) + "\r\n";
    out += "Audit-Id: " + json::randomUid() + "\r\n";
    out += "Cache-Control: no-cache, private\r\n";
    if (!contentType.empty()) out += "Content-Type: " + contentType + "\r\n";
    auto warn = [&](const std::string& text) {
        std::string escaped;
        for (char c : text) {
            if (c == '"' || c == '\\') escaped += '\\';
            escaped += c;
        }
        out += "Warning: 299 - \"" + escaped + "\"\r\n";
    };
    if (auto global = state_.globalWarning()) warn(*global);
    if (fault)
        for (const auto& text : fault->warnings) warn(text);
    out += "X-Kubernetes-Pf-Flowschema-Uid: 6027abd0-aa72-4d3c-a2cb-42b534068f6d\r\n";
    out += "X-Kubernetes-Pf-Prioritylevel-Uid: f72ba9d7-6df9-4dd9-8720-be5485197492\r\n";
    out += "Date: " + httpDate() + "\r\n";
    for (const auto& [name, value] : extra) out += name + ": " + value + "\r\n";
    return out;
}

asio::awaitable<void> HttpConnection::run() {
    auto self = shared_from_this();
    ++state_.openConnections;
    struct Served {
        std::atomic<std::size_t>& count;
        ~Served() { --count; }
    } served{state_.openConnections};
    boost::system::error_code ec;
    // Without it, the last TLS record of an answer waits for the client's delayed ACK (about 40 ms) once
    // Nagle holds it back behind the records before it, as it does for every large answer.
    beast::get_lowest_layer(stream_).socket().set_option(asio::ip::tcp::no_delay(true), ec);
    beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(30));
    co_await stream_.async_handshake(asio::ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
        abort();
        co_return;
    }
    auto certUser = certificateUser();
    beast::flat_buffer buffer;
    for (bool first = true; !closed_; first = false) {
        if (!first && state_.idleClose.count() > 0 && buffer.size() == 0 && !stream_.hasBufferedInput() &&
            !co_await awaitNextRequest()) {
            co_await closeGracefully();
            // Counted once the close_notify is out, so that a client told of it cannot still find
            // the connection open.
            ++state_.idleClosed;
            break;
        }
        http::request_parser<http::string_body> parser;
        parser.body_limit(64 * 1024 * 1024);
        parser.header_limit(1024 * 1024);
        beast::get_lowest_layer(stream_).expires_after(std::chrono::minutes(10));
        co_await http::async_read(stream_, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) break;
        beast::get_lowest_layer(stream_).expires_never();
        auto& message = parser.get();

        ApiRequest request;
        request.method = std::string(message.method_string());
        std::string target(message.target());
        auto question = target.find('?');
        request.path = percentDecode(target.substr(0, question), false);
        std::string rawQuery = question == std::string::npos ? std::string() : target.substr(question + 1);
        request.query = parseQuery(rawQuery);
        request.rawQuery = rawQuery;
        for (const auto& field : message) {
            std::string name = json::lowerCase(std::string(field.name_string()));
            auto& slot = request.headers[name];
            slot = slot.empty() ? std::string(field.value()) : slot + ", " + std::string(field.value());
        }
        request.body = std::move(message.body());
        if (auto user = state_.authenticator.authenticate(request.header("authorization"), certUser)) request.user = *user;

        RecordedRequest record{request.method, request.path, rawQuery, request.query, request.headers, request.body,
                               request.user.name};
        state_.record(std::move(record));

        auto fault = state_.faults.take(request.method, request.path, request.query, request.flag("watch"));
        if (fault && fault->closeWithoutAnswer) break;
        if (fault && fault->delayBeforeHead.count() > 0) {
            wake_.expires_after(fault->delayBeforeHead);
            co_await wake_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            if (closed_) break;
        }
        const bool held = state_.hostileDiscovery.isGroupDocument(request.path);
        if (held) {
            state_.hostileDiscovery.enter();
            wake_.expires_after(state_.hostileDiscovery.holdFor());
            co_await wake_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        }
        const bool keepGoing = !closed_ && co_await answer(request, fault, message.keep_alive());
        if (held) state_.hostileDiscovery.leave();
        if (!keepGoing) break;
    }
    abort();
}

asio::awaitable<bool> HttpConnection::awaitNextRequest() {
    auto& socket = beast::get_lowest_layer(stream_).socket();
    const auto deadline = std::chrono::steady_clock::now() + state_.idleClose;
    for (;;) {
        asio::steady_timer idle(stream_.get_executor(), deadline);
        auto [order, readable, timedOut] =
            co_await asio::experimental::make_parallel_group(socket.async_wait(asio::socket_base::wait_read, asio::deferred),
                                                             idle.async_wait(asio::deferred))
                .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
        (void)readable;
        (void)timedOut;
        if (order[0] != 0) co_return false;
        // With two threads on the reactor, a readiness the last read already consumed can still be
        // handed to this wait: only bytes, an end or an error end it, never an empty socket.
        char byte = 0;
        if (::recv(socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0 ||
            (errno != EAGAIN && errno != EWOULDBLOCK))
            co_return true;
    }
}

asio::awaitable<void> HttpConnection::closeGracefully() {
    // Marked as if the peer had answered already, the shutdown sends its close_notify and ends at
    // once instead of waiting for one back, as Go's and nginx's closes do.
    SSL_set_shutdown(stream_.native_handle(), SSL_RECEIVED_SHUTDOWN);
    beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(5));
    boost::system::error_code ignored;
    co_await stream_.async_shutdown(asio::redirect_error(asio::use_awaitable, ignored));
}

void HttpConnection::recordAnswerTime(long long builtNs, long long writtenNs) {
    state_.lastAnswerBuiltNs = builtNs;
    state_.lastAnswerWrittenNs = writtenNs;
}

asio::awaitable<bool> HttpConnection::answer(const ApiRequest& request, const std::optional<Fault>& fault, bool keepAlive) {
    const auto started = std::chrono::steady_clock::now();
    auto since = [started] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
    };
    ApiResponse response;
    if (fault && fault->redirectTo) {
        response.status = fault->redirectStatus;
        std::string location = *fault->redirectTo;
        if (!location.empty() && location.front() == '/') location = state_.url + location;
        response.headers.emplace_back("Location", location);
        response.contentType.clear();
    } else if (fault && fault->status) {
        response.status = *fault->status;
        response.contentType = fault->contentType;
        response.body = fault->body;
    } else {
        response = ApiHandler(state_).handle(request);
    }
    if (response.watch) {
        co_await serveWatch(*response.watch, fault);
        co_return false;
    }
    if (response.upgrade) {
        co_await response.upgrade->serve(stream_, request);
        co_return false;
    }
    if (response.stream) {
        co_await serveStream(*response.stream, response, fault);
        co_return false;
    }

    std::string body = std::move(response.body);
    if (fault && fault->bodySize) {
        std::size_t size = *fault->bodySize;
        body = size >= 8 ? "{\"p\":\"" + std::string(size - 8, 'x') + "\"}" : std::string(size, 'x');
    }
    auto extra = response.headers;
    bool gzip = (fault && fault->gzip) ||
                (request.header("accept-encoding").find("gzip") != std::string::npos && body.size() >= 128 * 1024);
    if (gzip) {
        body = gzipCompress(body);
        extra.emplace_back("Content-Encoding", "gzip");
        extra.emplace_back("Vary", "Accept-Encoding");
    }
    std::size_t declared = body.size() + (fault && fault->declaredExtra ? *fault->declaredExtra : 0);
    extra.emplace_back("Content-Length", std::to_string(declared));
    if (!keepAlive) extra.emplace_back("Connection", "close");
    std::string whole = head(response.status, response.contentType, extra, fault) + "\r\n";
    std::size_t headSize = whole.size();
    const bool cuts = fault && (fault->dropAfterBytes || fault->stallAfterBodyBytes);
    if (request.method != "HEAD" && !cuts && body.size() >= separateBodyBytes) {
        // A large body goes out with its head in one write, not copied behind it: a second copy of
        // tens of megabytes, in memory never touched before, takes longer than writing it.
        const auto built = since();
        if (!co_await write(whole, body)) co_return false;
        recordAnswerTime(built, since());
        co_return keepAlive && !(fault && fault->declaredExtra);
    }
    if (request.method != "HEAD") whole += body;

    if (fault && fault->dropAfterBytes) {
        co_await write(std::string_view(whole).substr(0, std::min(*fault->dropAfterBytes, whole.size())));
        co_return false;
    }
    if (fault && fault->stallAfterBodyBytes) {
        std::size_t first = std::min(whole.size(), headSize + *fault->stallAfterBodyBytes);
        if (!co_await write(std::string_view(whole).substr(0, first))) co_return false;
        co_await waitForPeer(fault->stallFor);
        if (fault->stallFor.count() == 0 || closed_) co_return false;
        if (!co_await write(std::string_view(whole).substr(first))) co_return false;
        co_return keepAlive;
    }
    const auto built = since();
    if (!co_await write(whole)) co_return false;
    recordAnswerTime(built, since());
    if (fault && fault->declaredExtra) co_return false;
    co_return keepAlive;
}

asio::awaitable<void> HttpConnection::serveWatch(const WatchPlan& plan, const std::optional<Fault>& fault) {
    auto self = shared_from_this();
    auto queue = std::make_shared<WatchQueue>();
    auto executor = stream_.get_executor();
    std::weak_ptr<HttpConnection> weak = self;
    ObjectStore::WatchStart start;
    std::size_t backlogLimit = state_.watchBacklogLimit.load();
    std::uint64_t token = state_.store.subscribe(
        plan.type.id(), plan.namespaceName, plan.fromVersion,
        [queue, executor, weak, backlogLimit](const Change& change) {
            {
                std::lock_guard lock(queue->mutex);
                if (queue->overflowed) return;
                if (backlogLimit > 0 && queue->changes.size() >= backlogLimit) {
                    // As the watch cache drops a watcher whose buffer is full: nothing more is kept for it.
                    queue->overflowed = true;
                    queue->changes.clear();
                } else {
                    queue->changes.push_back(change);
                }
            }
            asio::post(executor, [weak] {
                if (auto connection = weak.lock()) connection->wake_.cancel();
            });
        },
        start);
    struct Unsubscribe {
        ObjectStore& store;
        std::uint64_t token;
        ~Unsubscribe() {
            if (token) store.unsubscribe(token);
        }
    } unsubscribe{state_.store, token};
    struct Counted {
        std::atomic<std::size_t>& count;
        explicit Counted(std::atomic<std::size_t>& c) : count(c) { ++count; }
        ~Counted() { --count; }
    } counted{state_.openWatches};

    WatchEncoder encoder(plan);
    unsigned generation = state_.bookmarkGeneration.load();
    if (start.expired && state_.expiredWatchAtOpen.load()) {
        std::string body = "{\"kind\":\"Status\",\"apiVersion\":\"v1\",\"metadata\":{},\"status\":\"Failure\","
                           "\"message\":\"too old resource version: " + std::to_string(*plan.fromVersion) + " (" +
                           std::to_string(start.oldest) + ")\",\"reason\":\"Expired\",\"code\":410}";
        std::vector<std::pair<std::string, std::string>> lengths{{"Content-Length", std::to_string(body.size())}};
        co_await write(head(410, "application/json", lengths, fault) + "\r\n" + body);
        co_return;
    }
    std::vector<std::pair<std::string, std::string>> extra{{"Transfer-Encoding", "chunked"}};
    if (!co_await write(head(200, plan.format.contentType(), extra, fault) + "\r\n")) co_return;
    // A watch only writes, so a client that goes away is noticed by reading: the read ends when the
    // peer closes, and the watch then stops instead of holding its subscription until the timeout.
    asio::co_spawn(
        stream_.get_executor(),
        [self]() -> asio::awaitable<void> {
            char byte;
            boost::system::error_code ec;
            co_await self->stream_.async_read_some(asio::buffer(&byte, 1), asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                self->closed_ = true;
                self->wake_.cancel();
            }
        },
        asio::detached);

    std::size_t events = 0;
    auto limitReached = [&] { return fault && fault->dropAfterEvents && events >= *fault->dropAfterEvents; };
    auto send = [&](const std::string& line) -> asio::awaitable<bool> {
        if (limitReached()) co_return false;
        if (fault && fault->endInsideEventAfter && events >= *fault->endInsideEventAfter) {
            // A body that ends in the middle of an event, with a proper last chunk.
            if (co_await write(chunk(line.substr(0, line.size() / 2)))) co_await write("0\r\n\r\n");
            co_return false;
        }
        if (!co_await write(chunk(line))) co_return false;
        ++events;
        co_return !limitReached();
    };

    if (start.expired) {
        boost::json::object status;
        status["kind"] = "Status";
        status["apiVersion"] = "v1";
        status["metadata"] = boost::json::object();
        status["status"] = "Failure";
        status["message"] = "too old resource version: " + std::to_string(*plan.fromVersion) + " (" +
                            std::to_string(start.oldest) + ")";
        status["reason"] = "Expired";
        status["code"] = 410;
        if (co_await send(encoder.error(status))) co_await write("0\r\n\r\n");
        co_return;
    }
    for (const auto& object : start.current)
        if (encoder.selects(*object))
            if (!co_await send(encoder.added(*object))) co_return;
    for (const auto& change : start.backlog)
        if (auto line = encoder.change(change))
            if (!co_await send(*line)) co_return;
    if (plan.initialEventsEnd)
        if (!co_await send(encoder.bookmark(start.resourceVersion, true))) co_return;

    auto deadline = std::chrono::steady_clock::now() + plan.timeout;
    auto interval = [&] { return std::chrono::milliseconds(std::max<long long>(10, state_.bookmarkIntervalMs.load())); };
    auto nextBookmark = std::chrono::steady_clock::now() + interval();
    auto overflowed = [&] {
        std::lock_guard lock(queue->mutex);
        return queue->overflowed;
    };
    while (!closed_) {
        std::deque<Change> pending;
        std::uint64_t version = 0;
        bool served = true;
        bool bookmarkNow = plan.bookmarks && (std::chrono::steady_clock::now() >= nextBookmark ||
                                              state_.bookmarkGeneration.load() != generation);
        {
            // Under the store's lock every change up to `version` is already queued.
            ObjectStore::Transaction tx(state_.store);
            version = tx.resourceVersion();
            // A kind withdrawn under this lock has already queued the deletions that came with it.
            served = !plan.type.custom || state_.registry.find(plan.type.group, plan.type.version, plan.type.resource);
            std::lock_guard lock(queue->mutex);
            pending.swap(queue->changes);
        }
        for (const auto& change : pending) {
            if (overflowed()) break;
            if (auto line = encoder.change(change))
                if (!co_await send(*line)) co_return;
        }
        // A client too slow for its backlog, or a kind no longer served: the watch ends normally, and
        // the client watches again (or, for the withdrawn kind, gets 404).
        if (!served || overflowed()) break;
        if (bookmarkNow) {
            generation = state_.bookmarkGeneration.load();
            nextBookmark = std::chrono::steady_clock::now() + interval();
            if (!co_await send(encoder.bookmark(version, false))) co_return;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        {
            std::lock_guard lock(queue->mutex);
            if (!queue->changes.empty()) continue;
        }
        auto wake = plan.bookmarks ? std::min(deadline, nextBookmark) : deadline;
        wake_.expires_at(wake);
        boost::system::error_code ec;
        co_await wake_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    if (!closed_) co_await write("0\r\n\r\n");
}

asio::awaitable<void> HttpConnection::serveStream(ResponseStream& body, const ApiResponse& response,
                                                  const std::optional<Fault>& fault) {
    auto self = shared_from_this();
    auto extra = response.headers;
    extra.emplace_back("Transfer-Encoding", "chunked");
    if (!co_await write(head(response.status, response.contentType, extra, fault) + "\r\n")) co_return;
    while (auto piece = co_await body.next()) {
        if (piece->empty()) continue;
        if (!co_await write(chunk(*piece))) co_return;
    }
    if (body.dropAtEnd()) abort();
    else if (body.holdOpen()) co_await waitForPeer(std::chrono::milliseconds(0));
    else co_await write("0\r\n\r\n");
}

}  // namespace kubetest
