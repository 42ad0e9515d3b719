/*
 * Builds requests to one API server, sends them, and turns whatever happens into a result or a
 * typed error. The public verbs start static "Here" coroutines on the request executor and pass
 * them the shared State, not the handle. makeRequestHere makes the target and headers, executeHere
 * races sending and body collection against a deadline, and mapFailure picks the error the caller
 * sees. The status travels beside the result in a shared ResponseProgress, because after a failure
 * it is what tells a refused request from a lost one. Streams take the same route, but only their
 * head is raced and the open exchange is handed back.
 */
#include "Dorvane/client/DynamicClient.h"

#include "Dorvane/client/ByteBudget.h"
#include "Dorvane/client/Credentials.h"
#include "Dorvane/client/HttpClient.h"
#include "Dorvane/client/HttpClientError.h"
#include "Dorvane/client/SpaceTrim.h"
#include "Dorvane/client/StreamDiagnostics.h"
#include "Platform/async/CancellationError.h"
#include "Platform/async/FailureLog.h"
#include "Platform/async/Sleep.h"

#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/url/parse.hpp>

#include <atomic>
#include <algorithm>

namespace dorvane::client {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;

// One instance is shared by all copies of a client and by the coroutines started from them. It is
// filled in the constructor and held as pointer to const afterwards, so concurrent requests read
// it without a lock.
struct DynamicClient::State {
    kube::ClientConfiguration config;
    TransportLimits limits;
    std::shared_ptr<StreamDiagnostics> diagnostics;
    asio::any_io_executor requestExecutor; // none: a new strand of the shared group per request
    std::optional<HttpOrigin> origin; // none when the server URL cannot be read
    // Null exactly when `origin` is empty. makeRequestHere throws badURL in that case, so the
    // verbs fail before they would need the pointer.
    std::shared_ptr<HttpClient> http;
    std::uint64_t serial = 0;
};

namespace {

constexpr auto connectTimeout = std::chrono::seconds(10);

std::optional<HttpOrigin> originOf(const std::string& server)
{
    // A server written without a scheme ("localhost:6443") is HTTPS, as kubectl reads it.
    const std::string text = server.find("://") == std::string::npos ? "https://" + server : server;
    auto url = boost::urls::parse_uri(text);
    if (!url)
        return std::nullopt;
    HttpOrigin origin;
    origin.scheme = std::string(url->scheme());
    std::transform(origin.scheme.begin(), origin.scheme.end(), origin.scheme.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (origin.scheme != "https" && origin.scheme != "http")
        return std::nullopt;
    origin.host = std::string(url->encoded_host_address());
    // An IPv6 literal is kept without its brackets: "[::1]" has five characters, and the three
    // from index 1 are "::1".
    if (origin.host.size() > 2 && origin.host.front() == '[')
        origin.host = origin.host.substr(1, origin.host.size() - 2);
    if (origin.host.empty())
        return std::nullopt;
    origin.port = url->has_port() ? url->port_number() : (origin.tls() ? 443 : 80);
    // port_number() gives 0 both for a written 0 and for a port that does not fit 16 bits, so
    // "host:70000" is refused here as well.
    if (url->has_port() && url->port_number() == 0)
        return std::nullopt;
    // The prefix stays percent-encoded as written, since makeRequestHere puts it in front of the
    // path without encoding it again. Trailing slashes go because every accepted request path
    // starts with one: "/k8s/" and "/api" must join to "/k8s/api".
    origin.prefix = std::string(url->encoded_path());
    while (!origin.prefix.empty() && origin.prefix.back() == '/')
        origin.prefix.pop_back();
    return origin;
}

bool isUnreserved(unsigned char c)
{
    // The parameter is unsigned because std::isalnum is undefined for negative values, which bytes
    // above 0x7F would be as a signed char.
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Percent-encodes every byte that is neither unreserved nor one of `alsoAllowed`.
std::string percentEncode(const std::string& text, std::string_view alsoAllowed)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (isUnreserved(c) || alsoAllowed.find(char(c)) != std::string_view::npos) {
            out += char(c);
            continue;
        }
        // One escape per byte, high half first: 0xC3 gives hex[12] and hex[3], so "%C3", and a
        // two-byte UTF-8 character becomes two escapes.
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// What a URL path may not hold as it is.
std::string encodePath(const std::string& path) { return percentEncode(path, "!$&'()*+,;=:@/"); }

// Nothing beyond the unreserved characters passes, so a '&', '=' or '+' inside a value cannot be
// read as query syntax: "app=web,x" becomes "app%3Dweb%2Cx".
std::string encodeQueryPart(const std::string& text) { return percentEncode(text, ""); }

bool isSuccess(unsigned status) { return status >= 200 && status <= 299; }

// Closes the request's connection when the deadline passes or the request is abandoned.
asio::awaitable<void> deadlineTask(Clock::duration limit, std::shared_ptr<AbortHandle> abort)
{
    try {
        co_await async::sleepFor(limit);
    } catch (...) {
        // The sleep also ends with an exception when the race cancels it, either because the body
        // finished first or because the caller gave up. The handle is aborted on that path too,
        // which is why sendCheckingHead must release it before returning: the losing timer would
        // otherwise abort the stream just opened.
        abort->abort();
        throw;
    }
    abort->abort();
}

// Runs `body` against `limit`; the loser is cancelled and its connection closed.
template <typename T>
asio::awaitable<T> raceAgainstDeadline(asio::awaitable<T> body, Clock::duration limit, bool isWrite,
                                       std::shared_ptr<AbortHandle> abort, std::exception_ptr deadlineError = nullptr)
{
    auto executor = co_await asio::this_coro::executor;
    // wait_for_one cancels the other operation once one has completed, yet async_wait itself
    // completes only after both have ended. Neither task is therefore still running when the code
    // below goes on. `order` lists the operations as they finished, 0 for the body and 1 for the
    // timer.
    auto [order, bodyError, result, timerError] =
        co_await asio::experimental::make_parallel_group(
            asio::co_spawn(executor, std::move(body), asio::deferred),
            asio::co_spawn(executor, deadlineTask(limit, abort), asio::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    // The first to finish decides. A body that completed before the timer counts with its result
    // or its own error, even if the deadline passes while the timer is being wound up.
    if (order[0] == 0) {
        if (bodyError)
            std::rethrow_exception(bodyError);
        co_return std::move(result);
    }
    // The timer ended first but with an error, so the wait was broken off and did not run out.
    // Passing that error on keeps a cancellation from being reported as a missed deadline.
    if (timerError)
        std::rethrow_exception(timerError);
    // A caller may name the error that an expired limit stands for; openStreamingHere does so when
    // the limit came from the deadline of the whole exchange.
    if (deadlineError)
        std::rethrow_exception(deadlineError);
    throw TransportFailure::deadlineExceeded(isWrite);
}

// Reads a body under `cap` and, when given, the shared `budget`, into the returned text or, with a
// `sink`, piece by piece into it; a declared length above either fails before any byte is read.
asio::awaitable<std::string> collectBody(HttpExchange& exchange, std::int64_t cap, bool isWrite,
                                         const std::shared_ptr<ByteBudget>& budget,
                                         const std::function<void(std::string)>& sink = nullptr)
{
    const auto declared = exchange.declaredLength();
    if (declared && *declared > std::uint64_t(cap))
        throw TransportFailure::responseTooLarge(cap, isWrite);
    if (budget && declared && !budget->allows(std::int64_t(*declared))) {
        budget->take(std::int64_t(*declared)); // refused: spends the budget for the other requests
        throw TransportFailure::responseTooLarge(budget->limit(), isWrite);
    }
    std::string body;
    // The declared length has passed the cap check above, so a response header cannot make this
    // reserve more than `cap` bytes. With a sink the text stays empty and needs no room.
    if (declared && !sink)
        body.reserve(*declared);
    std::size_t received = 0;
    // The argument is the room left under the cap: with a cap of 100 and 60 bytes received it is
    // 40. `received` grows only after the checks below, so it stays at or under the cap and the
    // unsigned subtraction cannot wrap.
    while (auto chunk = co_await exchange.readChunk(std::size_t(cap) - received)) {
        // Catches bodies that declared no length and turn out too long. Both limits abandon the
        // exchange before throwing, as the rest of the body is still unread; the piece that broke
        // the limit reaches neither the text nor the sink.
        if (std::int64_t(received + chunk->size()) > cap) {
            exchange.abandon();
            throw TransportFailure::responseTooLarge(cap, isWrite);
        }
        if (budget && !budget->take(std::int64_t(chunk->size()))) {
            exchange.abandon();
            throw TransportFailure::responseTooLarge(budget->limit(), isWrite);
        }
        received += chunk->size();
        if (sink)
            sink(std::move(*chunk));
        else
            body += *chunk;
    }
    co_return body;
}

// Supplies the message for a refused status whose own error body could not be read in full.
// TransportFailure kinds other than the two named here fall through to the general sentence at the
// end.
std::string reasonFor(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TransportFailure& e) {
        if (e.kind() == TransportFailure::Kind::deadlineExceeded)
            return "Response completion deadline exceeded.";
        if (e.kind() == TransportFailure::Kind::responseTooLarge)
            return "Response exceeded " + std::to_string(e.limit()) + " bytes.";
    } catch (...) {
        async::ignoreFailure("any other failure reads as an incomplete body");
    }
    return "Response body could not be read completely.";
}

// Rethrowing is the standard way to learn the type inside an exception_ptr. Classes derived from
// Error match too, as in any catch by reference.
template <typename Error>
bool holds(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error&) {
        return true;
    } catch (...) {
        return false;
    }
}

// What kept a request from being sent at all, when nothing of it was.
std::optional<std::string> unsentCause(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HttpClientError& error) {
        if (error.beforeSending())
            return error.description();
    } catch (...) {
        async::ignoreFailure("any other failure may have come after the request went out");
    }
    return std::nullopt;
}

// The failure mapping shared by requests and stream openers.
std::exception_ptr mapFailure(const std::exception_ptr& failure, const std::optional<unsigned>& code, bool isWrite,
                              bool callerCancelled, bool streamOpen)
{
    // Cancellation is tested first because a closed connection can surface as almost any I/O
    // error. Whatever the failure looks like, a caller that cancelled gets the cancellation error.
    if (callerCancelled || async::isCancellationError(failure))
        return async::cancellationError();
    // These errors are already in final form, such as the httpStatus thrown by sendCheckingHead
    // with the server's message. Going on would replace that message with the text of reasonFor.
    if (holds<DynamicClientError>(failure))
        return failure;
    // No head arrived, or a 2xx head whose body failed. Reads and streams report the failure as it
    // is. A write must also tell whether the server may have acted: mutationNotSent when the
    // request never went out, otherwise mutationResponseIncomplete, for instance after a 201 whose
    // body broke off.
    if (!code || isSuccess(*code)) {
        if (!isWrite || streamOpen || holds<TransportFailure>(failure))
            return failure;
        if (auto unsent = unsentCause(failure))
            return std::make_exception_ptr(TransportFailure::mutationNotSent(std::move(*unsent)));
        return std::make_exception_ptr(TransportFailure::mutationResponseIncomplete());
    }
    // A refused status outranks the trouble with its body: a 403 whose body ran into the deadline
    // becomes httpStatus 403 with "Response completion deadline exceeded."
    return std::make_exception_ptr(DynamicClientError::httpStatus(*code, reasonFor(failure)));
}

asio::awaitable<DynamicClient::CollectedResponse> sendRecordingStatus(std::shared_ptr<HttpClient> http,
                                                                      HttpRequest request, TransportLimits limits,
                                                                      bool isWrite,
                                                                      std::shared_ptr<DynamicClient::ResponseProgress> progress,
                                                                      std::shared_ptr<AbortHandle> abort,
                                                                      std::shared_ptr<ByteBudget> budget,
                                                                      std::function<void(std::string)> sink)
{
    auto exchange = co_await HttpClient::send(http, std::move(request), abort);
    // Recorded before the body is read, so that executeHere still knows the status when reading
    // the body throws and no response is returned.
    progress->code = exchange->status();
    // Honours a cancellation that came in while the head was arriving, before any of the body is
    // read.
    if (async::isCancelled(co_await asio::this_coro::cancellation_state))
        throw boost::system::system_error(asio::error::operation_aborted);
    // The status is considered before the kind of request, so a refused write is held to
    // errorBytes, not writeBytes.
    const std::int64_t cap = !isSuccess(exchange->status()) ? limits.errorBytes
                             : isWrite                       ? limits.writeBytes
                                                             : limits.readBytes;
    // The sink sees 2xx bodies only. The body of a refused status is collected as text, which the
    // callers need for errorMessage, and does not reach a decoder expecting a document. The budget
    // is charged in both cases.
    auto body = co_await collectBody(*exchange, cap, isWrite, budget, isSuccess(exchange->status()) ? sink : nullptr);
    co_return DynamicClient::CollectedResponse{exchange->status(), exchange->headers(), std::move(body)};
}

// What the head race yields: a response with a 2xx status whose body has not been read.
struct OpenedStream {
    std::shared_ptr<HttpExchange> exchange;
};

asio::awaitable<OpenedStream> sendCheckingHead(std::shared_ptr<HttpClient> http, HttpRequest request,
                                               TransportLimits limits,
                                               std::shared_ptr<DynamicClient::ResponseProgress> progress,
                                               std::shared_ptr<AbortHandle> abort)
{
    auto exchange = co_await HttpClient::send(http, std::move(request), abort);
    progress->code = exchange->status();
    if (async::isCancelled(co_await asio::this_coro::cancellation_state))
        throw boost::system::system_error(asio::error::operation_aborted);
    // A refusal is settled here, unlike in sendRecordingStatus, which returns any status. The
    // error body is read while the head's deadline still runs, so a slow one cannot hold up the
    // opener beyond it.
    if (!isSuccess(exchange->status())) {
        auto body = co_await collectBody(*exchange, limits.errorBytes, false, nullptr);
        throw DynamicClientError::httpStatus(exchange->status(), DynamicClient::errorMessage(body));
    }
    abort->release(); // the deadline of the head no longer concerns the body
    co_return OpenedStream{std::move(exchange)};
}

} // namespace

// Does not fail on a server URL it cannot read: the client is made without an origin, and each
// request built from it throws badURL.
DynamicClient::DynamicClient(kube::ClientConfiguration config, TransportLimits limits,
                             std::shared_ptr<StreamDiagnostics> diagnostics, asio::any_io_executor requestExecutor)
{
    auto state = std::make_shared<State>();
    state->config = std::move(config);
    state->limits = limits;
    state->diagnostics = std::move(diagnostics);
    state->requestExecutor = std::move(requestExecutor);
    // Reads the state's copy of the configuration, since the parameter was moved from above.
    state->origin = originOf(state->config.server);
    // One counter for the whole process. The increment comes before the read, so the first client
    // gets 1, and being atomic it gives clients made on different threads different numbers.
    // Copies share the State and with it the serial.
    static std::atomic<std::uint64_t> made{0};
    state->serial = ++made;
    if (state->origin)
        state->http = std::make_shared<HttpClient>(state->config, *state->origin, connectTimeout);
    state_ = std::move(state);
}

const kube::ClientConfiguration& DynamicClient::config() const { return state_->config; }
const TransportLimits& DynamicClient::limits() const { return state_->limits; }
std::uint64_t DynamicClient::serial() const { return state_->serial; }
const std::shared_ptr<StreamDiagnostics>& DynamicClient::diagnostics() const { return state_->diagnostics; }

// Without a fixed executor every call makes a new strand. The steps inside one verb share a strand
// because the "Here" functions call each other directly, whereas makeRequest followed by execute
// uses two.
asio::any_io_executor DynamicClient::strand() const
{
    return state_->requestExecutor ? state_->requestExecutor : HttpClient::makeStrand();
}

void DynamicClient::shutdown() const
{
    if (state_->http)
        state_->http->shutdown();
}

std::string DynamicClient::errorMessage(const std::string& body)
{
    // The cut counts bytes and may fall inside a multi-byte character, which is one reason why the
    // decoding has to tolerate invalid input.
    return decodeUtf8Lossy(std::string_view(body).substr(0, std::min<std::size_t>(body.size(), 4096)));
}

asio::awaitable<HttpRequest> DynamicClient::makeRequest(http::verb method, std::string path, Query query,
                                                        std::string accept) const
{
    // makeRequest is no coroutine itself; it passes state_ by value into one that is. An awaitable
    // does not run until awaited, so a coroutine member using `this` would dangle once the handle
    // was gone. The other verbs follow the same pattern.
    return async::runOn(strand(),
                        makeRequestHere(state_, method, std::move(path), std::move(query), std::move(accept)));
}

asio::awaitable<HttpRequest> DynamicClient::makeRequestHere(std::shared_ptr<const State> state, http::verb method,
                                                            std::string path, Query query, std::string accept)
{
    // Covers the unreadable server URL as well as a path that is empty or relative. Being inside a
    // coroutine, the throw reaches the caller on awaiting, not on calling.
    if (!state->origin || path.empty() || path.front() != '/')
        throw DynamicClientError::badURL(path);
    HttpRequest request;
    request.method = method;
    // The request path goes after the server's own path prefix, which is kept.
    request.target = state->origin->prefix + encodePath(path);
    if (!query.empty()) {
        std::string text;
        for (const auto& [name, value] : query) { // std::map: sorted by name
            if (!text.empty())
                text += '&';
            text += encodeQueryPart(name) + "=" + encodeQueryPart(value);
        }
        // The '?' is added only for a non-empty query. {"labelSelector": "a=b", "limit": "5"} ends
        // as "?labelSelector=a%3Db&limit=5".
        request.target += "?" + text;
    }
    request.headers.emplace_back("Accept", std::move(accept));
    // With no authorization to send, the header is left out altogether, not sent empty.
    if (auto authorization = co_await makeAuthorizationHeader(state->config))
        request.headers.emplace_back("Authorization", std::move(*authorization));
    for (auto& header : impersonationHeaders(state->config))
        request.headers.push_back(std::move(header));
    co_return request;
}

asio::awaitable<DynamicClient::CollectedResponse> DynamicClient::execute(HttpRequest request, bool isWrite) const
{
    return async::runOn(strand(), executeHere(state_, std::move(request), isWrite));
}

// Returns whatever status came back with its body complete; turning a refusal into an error is
// left to the callers. It needs a client with a readable origin, which a request from
// makeRequestHere implies.
asio::awaitable<DynamicClient::CollectedResponse> DynamicClient::executeHere(std::shared_ptr<const State> state,
                                                                             HttpRequest request, bool isWrite,
                                                                             std::shared_ptr<ByteBudget> budget,
                                                                             BodySink sink)
{
    const Clock::duration deadline = isWrite ? state->limits.writeDeadline : state->limits.readDeadline;
    auto progress = std::make_shared<ResponseProgress>();
    auto abort = std::make_shared<AbortHandle>();
    std::exception_ptr failure;
    try {
        // The co_await has to stand inside the try: returning the awaitable unawaited would let
        // its exceptions pass the handler below.
        co_return co_await raceAgainstDeadline(
            sendRecordingStatus(state->http, std::move(request), state->limits, isWrite, progress, abort,
                                std::move(budget), std::move(sink)),
            deadline,
            isWrite, abort);
    } catch (...) {
        // Only stored here, because C++ forbids co_await inside a catch handler and the
        // cancellation state still has to be awaited before mapping.
        failure = std::current_exception();
    }
    const bool cancelled = async::isCancelled(co_await asio::this_coro::cancellation_state);
    std::rethrow_exception(mapFailure(failure, progress->code, isWrite, cancelled, false));
}

asio::awaitable<std::string> DynamicClient::get(std::string path, Query query) const
{
    return async::runOn(strand(), getHere(state_, std::move(path), std::move(query)));
}

asio::awaitable<std::string> DynamicClient::getHere(std::shared_ptr<const State> state, std::string path, Query query)
{
    auto request = co_await makeRequestHere(state, http::verb::get, std::move(path), std::move(query), "application/json");
    auto response = co_await executeHere(state, std::move(request), false);
    // A refused status with a complete body arrives as an ordinary response and becomes an error
    // here; one with a broken body has already been thrown by executeHere.
    if (!isSuccess(response.status))
        throw DynamicClientError::httpStatus(response.status, errorMessage(response.body));
    co_return std::move(response.body);
}

asio::awaitable<DynamicClient::WriteResult> DynamicClient::writeHere(std::shared_ptr<const State> state,
                                                                     http::verb method, std::string path, Query query,
                                                                     std::string contentType, std::string body)
{
    auto request = co_await makeRequestHere(state, method, std::move(path), std::move(query), "application/json");
    request.headers.emplace_back("Content-Type", std::move(contentType));
    request.body = std::move(body);
    std::optional<CollectedResponse> response;
    std::exception_ptr failure;
    try {
        response = co_await executeHere(state, std::move(request), true);
    } catch (const DynamicClientError& error) {
        // A 409 whose body could not be read arrives as an httpStatus error from mapFailure, not
        // as a response. It is turned into a conflict here so that callers see the same error as
        // for the complete 409 handled below. Transport failures and cancellations are not caught
        // and pass through.
        if (error.kind() == DynamicClientError::Kind::httpStatus && error.code() == 409)
            failure = std::make_exception_ptr(DynamicClientError::conflict(error.body()));
        else
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    if (!isSuccess(response->status)) {
        auto message = errorMessage(response->body);
        if (response->status == 409)
            throw DynamicClientError::conflict(std::move(message));
        throw DynamicClientError::httpStatus(response->status, std::move(message));
    }
    co_return WriteResult{std::move(response->body), warningTexts(response->headers)};
}

asio::awaitable<DynamicClient::WriteResult> DynamicClient::put(std::string path, Query query, std::string contentType,
                                                               std::string body) const
{
    return async::runOn(strand(), writeHere(state_, http::verb::put, std::move(path), std::move(query),
                                     std::move(contentType), std::move(body)));
}

asio::awaitable<DynamicClient::WriteResult> DynamicClient::post(std::string path, Query query, std::string contentType,
                                                                std::string body) const
{
    return async::runOn(strand(), writeHere(state_, http::verb::post, std::move(path), std::move(query),
                                     std::move(contentType), std::move(body)));
}

asio::awaitable<DynamicClient::WriteResult> DynamicClient::patch(std::string path, Query query, PatchKind kind,
                                                                 std::string body) const
{
    return async::runOn(strand(), writeHere(state_, http::verb::patch, std::move(path), std::move(query),
                                     std::string(contentType(kind)), std::move(body)));
}

asio::awaitable<DynamicClient::WriteResult> DynamicClient::remove(std::string path, Query query,
                                                                  std::string body) const
{
    // A DELETE runs as a write: it has the write deadline and cap, a 409 becomes a conflict, and
    // the response's warnings are returned.
    return async::runOn(strand(), writeHere(state_, http::verb::delete_, std::move(path), std::move(query),
                                     "application/json", std::move(body)));
}

asio::awaitable<StreamingResponse> DynamicClient::openStreamingResponse(
    std::string path, Query query, std::string accept, std::optional<Clock::time_point> deadline,
    std::function<asio::awaitable<void>()> onOpen) const
{
    return openStreamingHere(state_, strand(), std::move(path), std::move(query), std::move(accept), deadline,
                             std::move(onOpen));
}

asio::awaitable<StreamingResponse> DynamicClient::openStreamingResponseOn(asio::any_io_executor executor,
                                                                          std::string path, Query query,
                                                                          std::string accept,
                                                                          std::function<asio::awaitable<void>()> onOpen) const
{
    return openStreamingHere(state_, std::move(executor), std::move(path), std::move(query), std::move(accept),
                             std::nullopt, std::move(onOpen));
}

asio::awaitable<StreamingResponse> DynamicClient::openStreamingHere(std::shared_ptr<const State> state,
                                                                    asio::any_io_executor executor, std::string path, Query query, std::string accept,
                                                                    std::optional<Clock::time_point> deadline,
                                                                    std::function<asio::awaitable<void>()> onOpen)
{
    // The lambda captures nothing and takes all it needs as parameters, which are kept in the
    // coroutine's frame. Captures would live in the lambda object instead, which the coroutine
    // does not own.
    auto open = [](std::shared_ptr<const State> state, std::string path, Query query, std::string accept,
                   std::optional<Clock::time_point> deadline) -> asio::awaitable<StreamingResponse> {
        // Awaited before the limit is worked out. Time spent on obtaining credentials thus does
        // not count against readDeadline, but it does use up `deadline`, which is a fixed point in
        // time.
        auto request = co_await makeRequestHere(state, http::verb::get, std::move(path), std::move(query),
                                                std::move(accept));
        auto progress = std::make_shared<ResponseProgress>();
        auto abort = std::make_shared<AbortHandle>();
        // The head must come within readDeadline, and within the whole exchange's deadline if that
        // comes sooner (then the failure is the HTTP client's time-out, as later in the body).
        Clock::duration limit = state->limits.readDeadline;
        std::exception_ptr deadlineError;
        // With a readDeadline of 30 s and a `deadline` 5 s away, the head gets 5 s and fails as
        // timedOut. A `deadline` already past gives a limit of zero, not a negative one.
        if (deadline && *deadline - Clock::now() < limit) {
            limit = std::max(Clock::duration::zero(), *deadline - Clock::now());
            deadlineError = std::make_exception_ptr(
                HttpClientError(HttpClientError::Kind::timedOut, "The request timed out."));
        }
        std::exception_ptr failure;
        try {
            auto opened = co_await raceAgainstDeadline(
                sendCheckingHead(state->http, std::move(request), state->limits, progress, abort), limit, false, abort,
                deadlineError);
            // The response gets the executor this coroutine runs on, where its connection was
            // opened, and `deadline` once more, so that the body remains bounded after the head's
            // race is over.
            co_return StreamingResponse(std::move(opened.exchange), co_await asio::this_coro::executor, deadline);
        } catch (...) {
            failure = std::current_exception();
        }
        const bool cancelled = async::isCancelled(co_await asio::this_coro::cancellation_state);
        std::rethrow_exception(mapFailure(failure, progress->code, false, cancelled, true));
    };
    // Only the opening runs on `executor`. onOpen is awaited after the hop back, on the caller's
    // own executor, and not at all when opening failed; if it throws, the opened response is
    // dropped with this frame.
    auto response =
        co_await async::runOn(std::move(executor), open(state, std::move(path), std::move(query), std::move(accept), deadline));
    if (onOpen)
        co_await onOpen();
    co_return response;
}

std::vector<std::string> DynamicClient::warningTexts(const HeaderList& headers)
{
    std::vector<std::string> texts;
    for (const auto& [name, value] : headers) {
        // Header names are case-insensitive in HTTP, so "Warning" and "warning" both count.
        if (!boost::beast::iequals(name, "warning"))
            continue;
        const auto first = value.find('"');
        const auto last = value.rfind('"');
        // Takes what lies between the first and the last quote: in 299 - "use v1" they are at 6
        // and 13, so the six characters from 7 are the text. A value with fewer than two quotes
        // goes to the plain path below.
        if (first != std::string::npos && last > first) {
            std::string inner = value.substr(first + 1, last - first - 1);
            std::string unquoted;
            for (std::size_t i = 0; i < inner.size(); ++i) {
                // First pass: a backslash before a quote is dropped and the quote kept. Other
                // backslashes stay for the second pass.
                if (inner[i] == '\\' && i + 1 < inner.size() && inner[i + 1] == '"') {
                    unquoted += '"';
                    ++i;
                } else
                    unquoted += inner[i];
            }
            std::string text;
            for (std::size_t i = 0; i < unquoted.size(); ++i) {
                text += unquoted[i];
                // Second pass: of two adjacent backslashes the first has just been appended and
                // the second is skipped, so four become two. A single backslash is kept.
                if (unquoted[i] == '\\' && i + 1 < unquoted.size() && unquoted[i + 1] == '\\')
                    ++i;
            }
            // An empty quoted text is still reported as an empty string, whereas an unquoted value
            // that is blank after trimming adds nothing.
            texts.push_back(std::move(text));
            continue;
        }
        const std::string_view text = trimSpaceSeparators(value);
        if (!text.empty())
            texts.emplace_back(text);
    }
    return texts;
}

} // namespace dorvane::client
