/*
 * Runs a dashboard card's repeated fetch as one keyed task. The constructor, setActive() and two
 * session signals all lead to follow(), which compares the key with the current one and replaces
 * the task only when it differs. The task itself, run(), fetches, applies the outcome and sleeps
 * until it is cancelled or the card is gone.
 */
#include "Dorvane/dashboard/DashboardPoll.h"

#include "Dorvane/client/ApiPath.h"
#include "Dorvane/dashboard/DashboardTaskID.h"
#include "Dorvane/session/ClusterSession.h"
#include "Platform/async/FailureLog.h"
#include "Platform/async/Sleep.h"

#include <boost/asio/this_coro.hpp>

namespace dorvane::dashboard {

std::string namespacedPath(const std::string& namespaceName, const char* resource)
{
    return client::ApiPath("/api/v1").segment("namespaces").segment(namespaceName).segment(resource).text();
}

DashboardPoll::DashboardPoll(std::shared_ptr<ClusterSession> session, std::string prefix, std::string namespaceName,
                             std::function<void()> reset, Fetch fetch, SleepFunction sleep)
    : session_(std::move(session)), prefix_(std::move(prefix)), namespaceName_(std::move(namespaceName)),
      reset_(std::move(reset)), fetch_(std::move(fetch)),
      sleep_(sleep ? std::move(sleep) : SleepFunction([](Duration d) { return async::sleepFor(d); }))
{
    connections_.emplace_back(session_->dynamicClientChanged.connect([this] { follow(); }));
    connections_.emplace_back(session_->watchMultiplexer().generationChanged.connect([this] { follow(); }));
    follow();
}

// run() reads this flag after locking its weak pointer, so a task resuming later applies nothing
// to a destroyed card.
DashboardPoll::~DashboardPoll() { *alive_ = false; }

void DashboardPoll::setActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    follow();
}

void DashboardPoll::follow()
{
    std::optional<std::string> key;
    if (active_)
        key = dashboardTaskID(prefix_, namespaceName_, *session_);
    // More than one signal may follow a single change of session; an unchanged key leaves the
    // running task alone.
    if (!poll_.changes(key))
        return;
    // The card shows its waiting state again at every start, whether or not a client is there; going
    // off screen (or away with its window) leaves it as it is.
    if (key)
        reset_();
    std::optional<boost::asio::awaitable<void>> next;
    // Without a client the key ends in "-" and no task is passed. When a client arrives, the key
    // changes and follow() starts the polling.
    if (const auto& client = session_->dynamicClient(); client && key)
        next = run(alive_, fetch_, *client, sleep_);
    poll_.restart(key, std::move(next), "namespace dashboard card");
}

// Static, with its arguments by value, so the coroutine frame owns what it uses and never reaches
// through the card.
boost::asio::awaitable<void> DashboardPoll::run(std::weak_ptr<bool> alive, Fetch fetch, client::DynamicClient client,
                                                SleepFunction sleep)
{
    const auto cancellation = co_await boost::asio::this_coro::cancellation_state;
    for (;;) {
        if (async::isCancelled(cancellation))
            co_return;
        Apply apply = co_await fetch(client);
        // Checked again because cancellation can come while the fetch is under way, and its
        // outcome must then be dropped.
        if (async::isCancelled(cancellation))
            co_return;
        {
            const auto owner = alive.lock();
            if (!owner || !*owner)
                co_return;
            apply();
        }
        try {
            // The pause starts after the outcome is applied: a fetch of 2 s puts the requests
            // about 17 s apart.
            co_await sleep(interval);
        } catch (...) {
            async::ignoreFailure("a pause cut short ends the loop at its cancellation check");
        }
    }
}

} // namespace dorvane::dashboard
