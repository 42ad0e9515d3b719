/*
 * Polls the pods of one node, sums their requests and, when metrics are available, fetches the
 * node's live usage in a second request. The coroutine writes both results into a state object
 * that the model owns and the coroutine holds weakly; the accessors and the rows read from there.
 * A change of client replaces the task and empties the state, while a change of availability only
 * notifies listeners. Each round publishes the counts first and the usage afterwards.
 */
#include "Dorvane/components/NodePressureModel.h"

#include "Dorvane/client/ApiPath.h"
#include "Dorvane/client/FieldSelector.h"
#include "Dorvane/components/PollTaskKey.h"
#include "Platform/async/FailureLog.h"
#include "Platform/async/Sleep.h"

#include <boost/asio/this_coro.hpp>

namespace dorvane::components {

struct NodePressureModel::State {
    async::WeakOwner<NodePressureModel> owner;
    // Empty before the first answer and again after a failed pod list, in which case rows() gives
    // no rows.
    std::optional<NodePressureRequested> requested;
    std::optional<MetricsSample> usage;
    bool lastFetchFailed = false;
};

NodePressureModel::NodePressureModel(MetricsPollSource source, std::string nodeName,
                                     Allocatable allocatable, SleepFunction sleep)
    : source_(std::move(source)), nodeName_(std::move(nodeName)), allocatable_(std::move(allocatable)),
      sleep_(sleep ? std::move(sleep) : SleepFunction([](Duration d) { return async::sleepFor(d); })),
      state_(std::make_shared<State>())
{
    // The task checks this handle before it stores anything, so it has to be set before follow()
    // starts one.
    state_->owner = anchor_.handle();
    // Availability only shows or hides the live column; the task reads it afresh every round.
    availableConnection_ = source_.metricsAvailableChanged->connect([this] { changed(); });
    clientConnection_ = source_.clientChanged->connect([this] { follow(); });
    follow();
}

NodePressureModel::~NodePressureModel() = default;

const std::optional<NodePressureRequested>& NodePressureModel::requested() const { return state_->requested; }

const std::optional<MetricsSample>& NodePressureModel::usage() const { return state_->usage; }

bool NodePressureModel::lastFetchFailed() const { return state_->lastFetchFailed; }

bool NodePressureModel::metricsAvailable() const { return *source_.metricsAvailable == true; }

std::string NodePressureModel::placeholderText() const
{
    return state_->lastFetchFailed ? "Couldn't list this node's pods \u2014 the last fetch failed."
                                   : "Counting requests\u2026";
}

// Gives nothing until the pods are counted. The pods row takes no usage sample, since its count
// comes from the pod list.
std::vector<NodePressureRow> NodePressureModel::rows() const
{
    if (!state_->requested)
        return {};
    const bool live = metricsAvailable();
    const auto& requested = *state_->requested;
    return {NodePressureRow::cpu(requested, state_->usage, allocatable_.cpu, live),
            NodePressureRow::memory(requested, state_->usage, allocatable_.memory, live),
            NodePressureRow::pods(requested, allocatable_.pods, live)};
}

// For a node "worker-1" this asks for pods bound to it whose phase is neither Succeeded nor
// Failed, because finished pods no longer hold their requests on the node.
client::Query NodePressureModel::podListQuery(const std::string& nodeName)
{
    client::FieldSelector selector;
    selector.equals("spec.nodeName", nodeName)
        .notEquals("status.phase", "Succeeded")
        .notEquals("status.phase", "Failed");
    return {{"fieldSelector", selector.text()}};
}

void NodePressureModel::follow()
{
    // Availability is not part of the key, so metrics coming or going do not throw away the
    // counts.
    const std::string key = PollTaskKey::pressure(nodeName_, PollTaskKey::clientIdentity(*source_.client));
    if (!poll_.changes(key))
        return;
    // Cleared before the new task starts, so figures fetched through the old client are not shown
    // as those of the new one.
    state_->requested.reset();
    state_->usage.reset();
    state_->lastFetchFailed = false;
    std::optional<boost::asio::awaitable<void>> next;
    // With no client the task stays absent and the card keeps its counting text, as the failure
    // flag was just reset.
    if (const auto& client = *source_.client)
        next = poll(state_, *client, nodeName_, sleep_);
    poll_.restart(key, std::move(next), "node pressure");
    changed();
}

boost::asio::awaitable<void> NodePressureModel::poll(std::weak_ptr<State> weak, client::DynamicClient client,
                                                     std::string nodeName, SleepFunction sleep)
{
    const auto cancellation = co_await boost::asio::this_coro::cancellation_state;
    for (;;) {
        if (async::isCancelled(cancellation))
            co_return;
        std::optional<NodePodsList> pods;
        try {
            pods = co_await client.getDecoded<NodePodsList>("/api/v1/pods", podListQuery(nodeName));
        } catch (...) {
            async::ignoreFailure("a failed pod list only marks the card; the next round tries again");
        }
        // A cancelled request ends in the catch above like a failed one; stopping here keeps it
        // from erasing the counts.
        if (async::isCancelled(cancellation))
            co_return;
        // Declared outside the block because the strong reference to the state must be released
        // before the next request is awaited.
        bool wantsUsage = false;
        {
            auto state = weak.lock();
            if (!state || state->owner.expired())
                co_return;
            state->lastFetchFailed = !pods;
            // A failed list drops the earlier counts instead of leaving old ones on show.
            state->requested = pods ? std::optional(pods->requestedTotals()) : std::nullopt;
            // Read after the pod list has answered, so a change during that request takes effect
            // in this round. It does not depend on whether the list succeeded.
            wantsUsage = state->owner.lock()->metricsAvailable();
            if (!wantsUsage)
                state->usage.reset();
            // The counts show at once, beside the previous usage until its request is answered.
            state->owner.lock()->changed();
        }
        if (wantsUsage) {
            // Stays empty if the request fails and then overwrites the previous sample. The
            // failure flag is left alone, as it speaks for the pod list only.
            std::optional<MetricsSample> usage;
            try {
                const std::string path =
                    client::ApiPath("/apis/metrics.k8s.io/v1beta1").segment("nodes").segment(nodeName).text();
                const auto item = co_await client.getDecoded<NodeMetricsList::Item>(path);
                usage = item.usage ? item.usage->sample() : MetricsSample{};
            } catch (...) {
                async::ignoreFailure("the card shows no usage until the next round answers");
            }
            if (async::isCancelled(cancellation))
                co_return;
            // The model may have been destroyed while the usage request was under way, so the
            // earlier check does not cover this write.
            auto state = weak.lock();
            if (!state || state->owner.expired())
                co_return;
            state->usage = usage;
            state->owner.lock()->changed();
        }
        try {
            // Follows both requests, so the time between rounds is the interval plus whatever they
            // took.
            co_await sleep(pollInterval);
        } catch (...) {
            async::ignoreFailure("a pause cut short ends the loop at its cancellation check");
        }
    }
}

} // namespace dorvane::components
