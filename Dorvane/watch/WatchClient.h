// What the watchers need of the REST client of one cluster: a typed Table GET (also with its rows
// built), the streamed GET of a watch, and the client's limits. The session's DynamicClient stands behind it.
#pragma once

#include "Dorvane/client/TransportLimits.h"
#include "Dorvane/watch/RowPage.h"
#include "Dorvane/watch/WatchTable.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace dorvane::client {
class StreamDiagnostics;
} // namespace dorvane::client

namespace dorvane::watch {

using Query = std::map<std::string, std::string>;

// The body of a streamed response whose 2xx head has arrived.
class WatchResponse {
public:
    virtual ~WatchResponse() = default;
    // The next chunk of the body; none at its end. Fails with the HTTP client's error.
    virtual boost::asio::awaitable<std::optional<std::string>> readChunk() = 0;
};

class WatchClient {
public:
    virtual ~WatchClient() = default;

    virtual const client::TransportLimits& limits() const = 0;
    virtual std::shared_ptr<client::StreamDiagnostics> diagnostics() const = 0;

    // A GET decoded as a server-side Table (off the caller's thread); fails as the client's reads do.
    virtual boost::asio::awaitable<KubeTable> getTable(std::string path, Query query,
                                                               std::string accept) = 0;
    // The same GET with the page's rows built, where the page was decoded when the client can.
    virtual boost::asio::awaitable<RowPage> getRowPage(std::string path, Query query, std::string accept)
    {
        co_return RowPage::from(co_await getTable(std::move(path), std::move(query), std::move(accept)));
    }
    // The streamed GET: the head (and a refused status's error body) within the read deadline,
    // `deadline` bounding the whole exchange.
    virtual boost::asio::awaitable<std::unique_ptr<WatchResponse>> openStreamingResponse(
        std::string path, Query query, std::string accept, std::chrono::steady_clock::time_point deadline) = 0;
};

} // namespace dorvane::watch
