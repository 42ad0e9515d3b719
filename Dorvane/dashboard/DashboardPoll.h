// The polling frame of the namespace dashboard cards: one task per card, keyed by the card's task
// id. Each (re)start clears the card, takes the session's client once, then fetches at once and
// every 15 s until cancelled, with no backoff. Only the application of a result runs on the main
// thread; the request and its decoding run on the networking threads.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/components/KeyedPollTask.h"
#include "Platform/async/FailureLog.h"

#include <boost/asio/awaitable.hpp>
#include <boost/signals2/connection.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane {
class ClusterSession;
}

namespace dorvane::dashboard {

/// Main thread only. A round's result is applied only while the task that asked is still the
/// card's current one: a late answer of a cancelled task is dropped.
class DashboardPoll {
public:
    using Duration = std::chrono::steady_clock::duration;
    /// The wait between rounds; cancelling the waiting task must end it.
    using SleepFunction = std::function<boost::asio::awaitable<void>(Duration)>;
    /// What to do with one round's outcome, run on the main thread.
    using Apply = std::function<void()>;
    /// One round's request through `client`; it never throws and touches no card state.
    using Fetch = std::function<boost::asio::awaitable<Apply>(client::DynamicClient client)>;

    static constexpr Duration interval = std::chrono::seconds(15);

    /// Starts at once. `reset` clears the card at every start of its task.
    DashboardPoll(std::shared_ptr<ClusterSession> session, std::string prefix, std::string namespaceName,
                  std::function<void()> reset, Fetch fetch, SleepFunction sleep = {});
    ~DashboardPoll();
    DashboardPoll(const DashboardPoll&) = delete;
    DashboardPoll& operator=(const DashboardPoll&) = delete;

    /// An inactive card (off screen) polls nothing; each activation starts afresh.
    void setActive(bool active);
    bool active() const { return active_; }
    /// The task id the card runs under now; none while inactive.
    const std::optional<std::string>& taskKey() const { return poll_.key(); }

private:
    void follow();
    static boost::asio::awaitable<void> run(std::weak_ptr<bool> alive, Fetch fetch, client::DynamicClient client,
                                            SleepFunction sleep);

    std::shared_ptr<ClusterSession> session_;
    std::string prefix_;
    std::string namespaceName_;
    std::function<void()> reset_;
    Fetch fetch_;
    SleepFunction sleep_;
    bool active_ = true;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // held weakly by the task
    std::vector<boost::signals2::scoped_connection> connections_;
    components::KeyedPollTask poll_; // last: cancelled first
};

/// "/api/v1/namespaces/<namespace>/<resource>", each part a checked path segment; throws
/// std::invalid_argument for a name that cannot be one.
std::string namespacedPath(const std::string& namespaceName, const char* resource);

/// One GET of a namespace's `resource`, decoded as T (T::fromJSON) on the networking threads; none
/// on any failure, whose text the cards never show.
template <typename T>
boost::asio::awaitable<std::optional<T>> fetchNamespaced(client::DynamicClient client, std::string namespaceName,
                                                         const char* resource, client::Query query = {})
{
    std::optional<T> result;
    try {
        result = co_await client.getDecoded<T>(namespacedPath(namespaceName, resource), std::move(query));
    } catch (...) {
        async::ignoreFailure("the cards show a fixed sentence for any failed fetch, never its text");
    }
    co_return result;
}

} // namespace dorvane::dashboard
