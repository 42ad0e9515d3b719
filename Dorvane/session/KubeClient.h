// The typed client of one connection: typed reads whose I/O and decoding run on a one-thread
// event-loop group of the client's own, so that one connection's typed work is serialised and
// never lands on the main thread.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Platform/async/EventLoopGroup.h"
#include "Platform/kube/ClientConfiguration.h"

#include <boost/asio/awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <atomic>
#include <memory>
#include <string>

namespace dorvane {

/// A cheap handle over shared state: copies name the same client, and compare equal by identity.
/// Every operation may be awaited from any executor; the caller resumes on its own.
class KubeClient {
public:
    /// Builds the client on a new event-loop group of exactly one thread.
    KubeClient(kube::ClientConfiguration config, client::TransportLimits limits);

    const kube::ClientConfiguration& config() const;

    /// GET with a 2xx status required, the body decoded as T on the client's own thread, where it
    /// was read. Throws what DynamicClient::get throws, a decoding error, or
    /// operation_not_supported after shutdown.
    template <typename T>
    boost::asio::awaitable<T> getDecoded(std::string path, client::Query query = {}) const
    {
        return fetch<T>(state_, std::move(path), std::move(query));
    }

    /// Closes the pooled connections and refuses later requests; requests in flight finish or fail
    /// on their own. The thread ends once the last copy of the client has gone, never on the
    /// caller's thread. Never blocks, never throws; a second call does nothing.
    void shutdown() const;
    bool isShutDown() const;

    friend bool operator==(const KubeClient& a, const KubeClient& b) { return a.state_ == b.state_; }

    struct State {
        State(kube::ClientConfiguration config, client::TransportLimits limits);
        ~State();
        std::unique_ptr<async::EventLoopGroup> group;
        client::DynamicClient rest; // its requests run on `group`
        std::atomic<bool> closed{false};
    };

private:
    // The state rides along so that the group outlives the request it runs.
    template <typename T>
    static boost::asio::awaitable<T> fetch(std::shared_ptr<State> state, std::string path, client::Query query)
    {
        if (state->closed)
            throw boost::system::system_error(boost::asio::error::operation_not_supported, "the client is shut down");
        co_return co_await state->rest.getDecoded<T>(std::move(path), std::move(query));
    }

    std::shared_ptr<State> state_;
};

} // namespace dorvane
