/*
 * Adapts the REST client to the interface the watchers use. Tables and row pages come back
 * decoded, while a watch gets a body to read chunk by chunk. Only row pages are sent to a loop
 * chosen at construction; the other requests go to the client without one.
 */
#include "Dorvane/watch/DynamicWatchClient.h"

#include "Dorvane/client/StreamingResponse.h"
#include "Platform/async/PinnedLoopGroup.h"

namespace dorvane::watch {
namespace {

class StreamedBody final : public WatchResponse {
public:
    explicit StreamedBody(client::StreamingResponse response) : response_(std::move(response)) {}
    // Abandoning the body closes its connection.
    ~StreamedBody() override { response_.cancel(); }

    boost::asio::awaitable<std::optional<std::string>> readChunk() override { return response_.nextChunk(); }

private:
    client::StreamingResponse response_;
};

} // namespace

// The loop is picked once here, not per request; picking it in getRowPage could spread one
// listing's pages over several loops.
DynamicWatchClient::DynamicWatchClient(client::DynamicClient client)
    : client_(std::move(client)), pageLoop_(async::PinnedLoopGroup::shared().next().get_executor())
{
}

const client::TransportLimits& DynamicWatchClient::limits() const { return client_.limits(); }

std::shared_ptr<client::StreamDiagnostics> DynamicWatchClient::diagnostics() const { return client_.diagnostics(); }

boost::asio::awaitable<KubeTable> DynamicWatchClient::getTable(std::string path, Query query, std::string accept)
{
    co_return co_await client_.getDecoded<KubeTable>(std::move(path), std::move(query), std::move(accept));
}

boost::asio::awaitable<RowPage> DynamicWatchClient::getRowPage(std::string path, Query query, std::string accept)
{
    co_return co_await client_.getDecodedOn<RowPage>(pageLoop_, std::move(path), std::move(query), std::move(accept));
}

boost::asio::awaitable<std::unique_ptr<WatchResponse>> DynamicWatchClient::openStreamingResponse(
    std::string path, Query query, std::string accept, std::chrono::steady_clock::time_point deadline)
{
    // If opening fails, the exception leaves from here and no body is made, so the caller has
    // nothing to close.
    auto response = co_await client_.openStreamingResponse(std::move(path), std::move(query), std::move(accept),
                                                           deadline);
    co_return std::make_unique<StreamedBody>(std::move(response));
}

} // namespace dorvane::watch
