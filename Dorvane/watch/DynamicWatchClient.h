// The watchers' view of the session's REST client.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/watch/WatchClient.h"

#include <memory>

namespace dorvane::watch {

class DynamicWatchClient final : public WatchClient {
public:
    explicit DynamicWatchClient(client::DynamicClient client);
    static std::shared_ptr<WatchClient> make(client::DynamicClient client)
    {
        return std::make_shared<DynamicWatchClient>(std::move(client));
    }

    const client::DynamicClient& dynamicClient() const { return client_; }

    const client::TransportLimits& limits() const override;
    std::shared_ptr<client::StreamDiagnostics> diagnostics() const override;
    boost::asio::awaitable<KubeTable> getTable(std::string path, Query query, std::string accept) override;
    // Read, decoded and built as the body arrives on this client's loop, off the caller's thread.
    boost::asio::awaitable<RowPage> getRowPage(std::string path, Query query, std::string accept) override;
    boost::asio::awaitable<std::unique_ptr<WatchResponse>> openStreamingResponse(
        std::string path, Query query, std::string accept, std::chrono::steady_clock::time_point deadline) override;

private:
    client::DynamicClient client_;
    // One loop of the pinned group for every page: a listing's pages then share its connection.
    boost::asio::any_io_executor pageLoop_;
};

} // namespace dorvane::watch
