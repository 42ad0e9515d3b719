// The REST client of one cluster's API server: builds requests, bounds every exchange by a deadline
// and every body by a cap, maps every outcome onto DynamicClientError or TransportFailure, and opens
// the streamed GETs of watches and logs.
//
// A DynamicClient is a cheap handle over shared state: copy it freely. Every operation may be awaited
// from any executor and concurrently; the I/O (and the JSON decoding of getDecoded) runs on the
// request executor, and the caller resumes on its own executor: one hop there, one back with the
// result. The owner shuts the client down
// (shutdown()) before dropping it. The operations keep the client's state alive themselves: an
// awaitable may outlive the handle it was made from.
#pragma once

#include "Dorvane/client/DynamicClientError.h"
#include "Dorvane/client/HttpRequest.h"
#include "Dorvane/client/JSONDecoding.h"
#include "Dorvane/client/PatchKind.h"
#include "Dorvane/client/StreamingResponse.h"
#include "Dorvane/client/TransportFailure.h"
#include "Dorvane/client/TransportLimits.h"
#include "Dorvane/client/Utf8.h"
#include "Platform/async/RunOn.h"
#include "Platform/async/Sleep.h"
#include "Platform/kube/ClientConfiguration.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json/serialize.hpp>

#include <chrono>
#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::client {

class ByteBudget;
class HttpClient;
class StreamDiagnostics;

using Query = std::map<std::string, std::string>;

// How a typed GET turns a JSON document into T: T::fromJSON(value) when T has it, else a
// `decodeJSON(value, std::type_identity<T>)` found by argument-dependent lookup.
template <typename T>
T decodeDocument(const boost::json::value& value)
{
    if constexpr (requires { T::fromJSON(value); })
        return T::fromJSON(value);
    else
        return decodeJSON(value, std::type_identity<T>{});
}

// How a typed GET turns a body into T: T::fromBody(body) when T reads the text itself, else
// decodeDocument of the parsed body.
template <typename T>
T decodeBody(std::string_view body)
{
    if constexpr (requires { T::fromBody(body); })
        return T::fromBody(body);
    else
        return decodeDocument<T>(json::parseDocument(body));
}

// A type whose typed GET reads the body as it arrives: T::BodyReader takes each piece by write(piece)
// (never failing there; the piece is its own to keep) and gives T, or throws as decoding the whole
// body would, by finish().
template <typename T>
concept ReadsBodyAsItArrives = requires(typename T::BodyReader& reader, std::string piece) {
    reader.write(std::move(piece));
    { reader.finish() } -> std::same_as<T>;
};

template <typename T>
boost::json::value encodeDocument(const T& body)
{
    if constexpr (requires { body.toJSON(); })
        return body.toJSON();
    else
        return encodeJSON(body);
}

class DynamicClient {
public:
    struct CollectedResponse {
        unsigned status = 0;
        HeaderList headers;
        std::string body;
    };

    struct WriteResult {
        std::string body;
        std::vector<std::string> warnings;
    };

    // The status of one request's response head, once known.
    struct ResponseProgress {
        std::optional<unsigned> code;
    };

    // `requestExecutor` is where every request and its decoding run; by default each request gets a
    // strand of its own on the shared event-loop group. The connections stay on the shared group
    // either way, so that the pool may outlive any other executor.
    DynamicClient(kube::ClientConfiguration config, TransportLimits limits = TransportLimits::standard(),
                  std::shared_ptr<StreamDiagnostics> diagnostics = nullptr,
                  boost::asio::any_io_executor requestExecutor = {});

    const kube::ClientConfiguration& config() const;
    const TransportLimits& limits() const;
    /// Tells this client (and its copies) apart from every other one made in the process, also
    /// from one made later at the same address: a monotonic count from 1.
    std::uint64_t serial() const;
    const std::shared_ptr<StreamDiagnostics>& diagnostics() const;

    // The verbs. Reads return the body; writes also the texts of the response's Warning headers.
    boost::asio::awaitable<std::string> get(std::string path, Query query = {}) const;
    boost::asio::awaitable<WriteResult> put(std::string path, Query query, std::string contentType,
                                            std::string body) const;
    boost::asio::awaitable<WriteResult> post(std::string path, Query query, std::string contentType,
                                             std::string body) const;
    boost::asio::awaitable<WriteResult> patch(std::string path, Query query, PatchKind kind, std::string body) const;
    // The DELETE verb, with a JSON delete-options body.
    boost::asio::awaitable<WriteResult> remove(std::string path, Query query, std::string body) const;

    // Building blocks of the verbs and of the typed reads.
    boost::asio::awaitable<HttpRequest> makeRequest(boost::beast::http::verb method, std::string path, Query query,
                                                    std::string accept) const;
    // Runs a built request to completion under the read or write deadline and cap; any status.
    boost::asio::awaitable<CollectedResponse> execute(HttpRequest request, bool isWrite) const;

    // GET, a 2xx status required, the body decoded as T where it was read (off the caller's
    // thread); when T ReadsBodyAsItArrives, piece by piece as it comes, so that the whole text is
    // never held. With a `budget`, the body also counts against it; one that does not fit fails as
    // TransportFailure::responseTooLarge with the budget's limit.
    template <typename T>
    boost::asio::awaitable<T> getDecoded(std::string path, Query query = {}, std::string accept = "application/json",
                                         std::shared_ptr<ByteBudget> budget = nullptr) const;
    // The same on `executor` (serial). On a loop of the process-wide pinned group the request's
    // connection lives there as well, so that reading and decoding a large body wake no other
    // thread at each step, as the shared group's threads do.
    template <typename T>
    boost::asio::awaitable<T> getDecodedOn(boost::asio::any_io_executor executor, std::string path, Query query,
                                           std::string accept, std::shared_ptr<ByteBudget> budget = nullptr) const;
    // POST of `body` as JSON, the 2xx answer decoded as T; an undecodable answer is
    // TransportFailure::mutationResponseInvalid.
    template <typename T>
    boost::asio::awaitable<T> postDecoded(std::string path, T body) const;

    // The streamed GET of watches and logs, on a connection of its own. Only the response head (and
    // the error body of a refused status) is raced against readDeadline; a 2xx response comes back
    // with its body unread. `deadline`, when given, ends the whole exchange, body included.
    // `onOpen` is awaited after a 2xx head, before returning. Throws as a read does; no status
    // becomes a conflict here.
    boost::asio::awaitable<StreamingResponse> openStreamingResponse(
        std::string path, Query query, std::string accept,
        std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt,
        std::function<boost::asio::awaitable<void>()> onOpen = {}) const;
    // The same on `executor` (serial), where the response's reads are then best awaited too: a
    // stream read on a loop of its own opens there, so that its connection lives there as well.
    boost::asio::awaitable<StreamingResponse> openStreamingResponseOn(
        boost::asio::any_io_executor executor, std::string path, Query query, std::string accept,
        std::function<boost::asio::awaitable<void>()> onOpen = {}) const;

    // The texts of the "warning" headers, in order.
    static std::vector<std::string> warningTexts(const HeaderList& headers);
    // The message of a refused status: the body's first 4096 bytes as UTF-8, invalid bytes replaced.
    static std::string errorMessage(const std::string& body);

    // Closes the pooled connections; requests in flight finish or fail on their own.
    void shutdown() const;

    struct State;

private:
    // Takes the pieces of a 2xx body in place of the response's `body`.
    using BodySink = std::function<void(std::string piece)>;

    static boost::asio::awaitable<CollectedResponse> executeHere(std::shared_ptr<const State> state,
                                                                 HttpRequest request, bool isWrite,
                                                                 std::shared_ptr<ByteBudget> budget = nullptr,
                                                                 BodySink sink = nullptr);
    static boost::asio::awaitable<std::string> getHere(std::shared_ptr<const State> state, std::string path,
                                                       Query query);
    static boost::asio::awaitable<WriteResult> writeHere(std::shared_ptr<const State> state,
                                                         boost::beast::http::verb method, std::string path,
                                                         Query query, std::string contentType, std::string body);
    static boost::asio::awaitable<HttpRequest> makeRequestHere(std::shared_ptr<const State> state,
                                                               boost::beast::http::verb method, std::string path,
                                                               Query query, std::string accept);
    static boost::asio::awaitable<StreamingResponse> openStreamingHere(
        std::shared_ptr<const State> state, boost::asio::any_io_executor executor, std::string path, Query query, std::string accept,
        std::optional<std::chrono::steady_clock::time_point> deadline,
        std::function<boost::asio::awaitable<void>()> onOpen);
    boost::asio::any_io_executor strand() const;

    std::shared_ptr<const State> state_;
};

template <typename T>
boost::asio::awaitable<T> DynamicClient::getDecoded(std::string path, Query query, std::string accept,
                                                    std::shared_ptr<ByteBudget> budget) const
{
    return getDecodedOn<T>(strand(), std::move(path), std::move(query), std::move(accept), std::move(budget));
}

template <typename T>
boost::asio::awaitable<T> DynamicClient::getDecodedOn(boost::asio::any_io_executor executor, std::string path,
                                                      Query query, std::string accept,
                                                      std::shared_ptr<ByteBudget> budget) const
{
    auto run = [](std::shared_ptr<const State> state, std::string path, Query query, std::string accept,
                  std::shared_ptr<ByteBudget> budget) -> boost::asio::awaitable<T> {
        auto request =
            co_await makeRequestHere(state, boost::beast::http::verb::get, std::move(path), std::move(query), accept);
        if constexpr (ReadsBodyAsItArrives<T>) {
            typename T::BodyReader reader;
            auto response = co_await executeHere(state, std::move(request), false, std::move(budget),
                                                 [&reader](std::string piece) { reader.write(std::move(piece)); });
            if (response.status < 200 || response.status > 299)
                throw DynamicClientError::httpStatus(response.status, errorMessage(response.body));
            co_return reader.finish();
        } else {
            auto response = co_await executeHere(state, std::move(request), false, std::move(budget));
            if (response.status < 200 || response.status > 299)
                throw DynamicClientError::httpStatus(response.status, errorMessage(response.body));
            co_return decodeBody<T>(response.body);
        }
    };
    return async::runOn(std::move(executor),
                        run(state_, std::move(path), std::move(query), std::move(accept), std::move(budget)));
}

template <typename T>
boost::asio::awaitable<T> DynamicClient::postDecoded(std::string path, T body) const
{
    auto run = [](std::shared_ptr<const State> state, std::string path, T body) -> boost::asio::awaitable<T> {
        auto request =
            co_await makeRequestHere(state, boost::beast::http::verb::post, std::move(path), {}, "application/json");
        request.setHeader("Content-Type", "application/json");
        request.body = boost::json::serialize(encodeDocument(body));
        auto response = co_await executeHere(state, std::move(request), true);
        if (response.status < 200 || response.status > 299)
            throw DynamicClientError::httpStatus(response.status, errorMessage(response.body));
        auto cancelled = [](const boost::asio::cancellation_state& s) { return async::isCancelled(s); };
        if (cancelled(co_await boost::asio::this_coro::cancellation_state))
            throw boost::system::system_error(boost::asio::error::operation_aborted);
        std::optional<T> decoded;
        try {
            decoded.emplace(decodeDocument<T>(json::parseDocument(response.body)));
        } catch (const std::exception&) {
        }
        if (cancelled(co_await boost::asio::this_coro::cancellation_state))
            throw boost::system::system_error(boost::asio::error::operation_aborted);
        if (!decoded)
            throw TransportFailure::mutationResponseInvalid();
        co_return std::move(*decoded);
    };
    return async::runOn(strand(), run(state_, std::move(path), std::move(body)));
}

} // namespace dorvane::client
