/*
 * Runs a polling coroutine that fetches usage samples for one target and appends them to a history
 * which the accessors read. The model and the coroutine share one state object: the model owns it,
 * the coroutine reaches it weakly and gives up once it or the model is gone. Signals from the
 * source lead to a single method that compares task keys and then either leaves the task alone or
 * clears the state and replaces the task. Listeners hear of each outcome through the change
 * signal.
 */
#include "Dorvane/components/MetricsSparklineModel.h"

#include "Dorvane/client/ApiPath.h"
#include "Dorvane/components/PollTaskKey.h"
#include "Platform/async/FailureLog.h"
#include "Platform/async/Sleep.h"

#include <boost/asio/this_coro.hpp>

namespace dorvane::components {

struct MetricsSparklineModel::State {
    // Lets the task reach the model's signal without keeping the model alive.
    async::WeakOwner<MetricsSparklineModel> owner;
    SparklineHistory history;
    bool lastFetchFailed = false;
};

MetricsSparklineModel::Environment MetricsSparklineModel::Environment::standard()
{
    return {[](Duration duration) { return async::sleepFor(duration); },
            [] { return std::chrono::time_point_cast<kube::Timestamp::duration>(std::chrono::system_clock::now()); }};
}

MetricsSparklineModel::MetricsSparklineModel(MetricsPollSource source, Target target,
                                             Environment environment)
    : source_(std::move(source)), target_(std::move(target)), environment_(std::move(environment)),
      state_(std::make_shared<State>())
{
    // Must come before the first follow(), because the task it starts stops as soon as it finds
    // the owner expired.
    state_->owner = anchor_.handle();
    availableConnection_ = source_.metricsAvailableChanged->connect([this] { follow(); });
    clientConnection_ = source_.clientChanged->connect([this] { follow(); });
    follow();
}

MetricsSparklineModel::~MetricsSparklineModel() = default;

// An availability not yet known is an empty optional and compares unequal to true, so it hides the
// card just as a known false does.
bool MetricsSparklineModel::shown() const { return *source_.metricsAvailable == true; }

const SparklineHistory& MetricsSparklineModel::history() const { return state_->history; }

bool MetricsSparklineModel::lastFetchFailed() const { return state_->lastFetchFailed; }

const std::optional<std::string>& MetricsSparklineModel::taskKey() const { return poll_.key(); }

std::string MetricsSparklineModel::placeholderText() const
{
    return state_->lastFetchFailed
               ? "No usage reported \u2014 the object may be too new for metrics-server, or the last fetch failed."
               : "Collecting the first sample\u2026";
}

// A pod "web" in namespace "prod" gives /apis/metrics.k8s.io/v1beta1/namespaces/prod/pods/web;
// nodes have no namespace segment.
std::string MetricsSparklineModel::requestPath(const Target& target)
{
    client::ApiPath path("/apis/metrics.k8s.io/v1beta1");
    if (target.kind == Target::Kind::node)
        return path.segment("nodes").segment(target.name).text();
    return path.segment("namespaces").segment(target.namespaceName).segment("pods").segment(target.name).text();
}

// Starts, restarts or stops the task as the key and the availability say.
void MetricsSparklineModel::follow()
{
    // Stays empty while the card is hidden, which is how losing the metrics API ends a running
    // task.
    std::optional<std::string> key;
    if (shown()) {
        const std::string client = PollTaskKey::clientIdentity(*source_.client);
        key = target_.kind == Target::Kind::pod ? PollTaskKey::pod(target_.namespaceName, target_.name, client)
                                                : PollTaskKey::node(target_.name, client);
    }
    // Availability can go from unknown to false with the key empty both times, so listeners are
    // told even though task and history stay as they are.
    if (!poll_.changes(key)) {
        changed();
        return;
    }
    // Whatever the new key, the history starts again.
    state_->history.clear();
    state_->lastFetchFailed = false;
    std::optional<boost::asio::awaitable<void>> next;
    // Without a client there is a key but no coroutine, so nothing is fetched until the client
    // signal calls follow() again.
    if (const auto& client = *source_.client; key && client)
        next = poll(state_, *client, target_, environment_);
    poll_.restart(std::move(key), std::move(next), "metrics sparkline");
    changed();
}

// The parameters are taken by value because the coroutine outlives the call that creates it;
// references could dangle at the first suspension.
boost::asio::awaitable<void> MetricsSparklineModel::poll(std::weak_ptr<State> weak, client::DynamicClient client,
                                                         Target target, Environment environment)
{
    const auto cancellation = co_await boost::asio::this_coro::cancellation_state;
    for (;;) {
        if (async::isCancelled(cancellation))
            co_return;
        // Still empty after the request means that the round failed.
        std::optional<SparklineHistory::Point> point;
        try {
            const std::string path = requestPath(target);
            if (target.kind == Target::Kind::node) {
                const auto item = co_await client.getDecoded<NodeMetricsList::Item>(path);
                // A missing timestamp is replaced by the local clock. A missing usage gives a
                // default sample and still counts as a successful round.
                point = SparklineHistory::Point{item.timestamp.value_or(environment.now()),
                                                item.usage ? item.usage->sample() : MetricsSample{}};
            } else {
                const auto item = co_await client.getDecoded<PodMetricsList::Item>(path);
                point = SparklineHistory::Point{item.timestamp.value_or(environment.now()), item.usageTotals()};
            }
        } catch (...) {
            async::ignoreFailure("a failed sample only marks the card; the next round tries again");
        }
        // The catch above also swallows the error of a cancelled request, so this check keeps a
        // stopped task from marking a failure or adding a late point.
        if (async::isCancelled(cancellation))
            co_return;
        {
            // The strong reference lives only in this block; held across the pause, it would keep
            // the state alive after the model is gone.
            auto state = weak.lock();
            if (!state || state->owner.expired())
                co_return;
            state->lastFetchFailed = !point;
            if (point)
                state->history.add(*point);
            state->owner.lock()->changed();
        }
        try {
            // The pause starts after the answer is handled, so a request of 2 s makes rounds 17 s
            // apart.
            co_await environment.sleep(pollInterval);
        } catch (...) {
            async::ignoreFailure("a pause cut short ends the loop at its cancellation check");
        }
    }
}

} // namespace dorvane::components
