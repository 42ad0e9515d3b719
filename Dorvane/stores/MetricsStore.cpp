/*
 * Keeps CPU and memory samples fresh by polling and signals observers when they differ from the
 * last ones. pollPods and pollNodes each prepare a path and two callbacks, one to take an answer
 * and one to drop stale samples, and hand them to the shared loop in poll. The callbacks build a
 * complete new map and pass it to a setter, which compares, stores and then signals. All pod loops
 * write to the same map, so a loop for one namespace has to leave the other keys alone.
 */
#include "Dorvane/stores/MetricsStore.h"

#include "Dorvane/client/ApiPath.h"
#include "Dorvane/client/DynamicClientError.h"
#include "Platform/async/FailureLog.h"
#include "Platform/async/Sleep.h"
#include "Platform/log/Log.h"

#include <boost/asio/this_coro.hpp>

namespace dorvane {
namespace {

const log::Logger& metricsLog()
{
    static const log::Logger logger = log::logger("metrics");
    return logger;
}

// An exception_ptr reveals its type only by being rethrown. It must not be null, which poll
// ensures by asking only after a caught failure. Other statuses, such as 503, give false, so
// polling goes on.
bool isNotFound(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const client::DynamicClientError& error) {
        return error.kind() == client::DynamicClientError::Kind::httpStatus && error.code() == 404;
    } catch (...) {
        return false;
    }
}

// Drops every key of the namespace; the "/" keeps "shop-eu/..." when "shop" is meant.
void eraseNamespace(MetricsStore::Samples& samples, const std::string& namespaceName)
{
    const std::string prefix = namespaceName + "/";
    // The map is sorted, so the keys with this prefix lie side by side and the loop can stop at
    // the first other key. For "shop" it starts at "shop/", past "shop-eu/a", since '-' sorts
    // before '/'.
    for (auto it = samples.lower_bound(prefix); it != samples.end() && it->first.starts_with(prefix);)
        it = samples.erase(it);
}

} // namespace

// Calling an empty function would throw, so the default is put in here and poll can call sleep_
// unchecked.
MetricsStore::MetricsStore(SleepFunction sleep)
    : sleep_(sleep ? std::move(sleep) : SleepFunction([](Duration duration) { return async::sleepFor(duration); }))
{
}

// A Kubernetes namespace name cannot contain "/", so the first one marks where the pod name
// begins.
std::string MetricsStore::podKey(std::string_view namespaceName, std::string_view podName)
{
    std::string key(namespaceName);
    key += '/';
    key += podName;
    return key;
}

boost::asio::awaitable<void> MetricsStore::detectAvailability(client::DynamicClient client)
{
    const auto cancellation = co_await boost::asio::this_coro::cancellation_state;
    const std::string path(apiPath);
    bool answered = false;
    try {
        co_await client.get(path);
        answered = true;
    } catch (...) {
        async::ignoreFailure("any failure means the metrics API is not served");
    }
    // A cancelled request may fail too. Without this check the cancellation would be recorded as
    // an API that is not served, perhaps in a store already gone.
    if (async::isCancelled(cancellation))
        co_return;
    setAvailable(answered);
}

template <typename List>
boost::asio::awaitable<void> MetricsStore::poll(std::string path, client::DynamicClient client,
                                                std::function<void(const List&)> apply, std::function<void()> drop)
{
    const auto cancellation = co_await boost::asio::this_coro::cancellation_state;
    for (;;) {
        if (async::isCancelled(cancellation))
            co_return;
        // After the try exactly one of the two is set: the list on success, the failure otherwise.
        std::optional<List> list;
        std::exception_ptr failure;
        try {
            list = co_await client.getDecoded<List>(path);
        } catch (...) {
            failure = std::current_exception();
        }
        // Has to come before the callbacks, which hold a bare `this` that is valid only while the
        // loop is not cancelled.
        if (async::isCancelled(cancellation))
            co_return;
        if (list) {
            apply(*list);
        } else {
            // Old samples go at the first failure, so they are not shown as live use during the
            // wait.
            drop();
            if (isNotFound(failure)) {
                setAvailable(false);
                co_return;
            }
        }
        // Every other outcome, failures included, waits the full period before the next poll.
        try {
            // The wait starts after the answer, so a request that takes 2 seconds puts polls 17
            // seconds apart.
            co_await sleep_(pollInterval);
        } catch (...) {
            async::ignoreFailure("a pause cut short ends the loop at its cancellation check");
        }
    }
}

boost::asio::awaitable<void> MetricsStore::pollPods(std::optional<std::string> namespaceName,
                                                    client::DynamicClient client)
{
    // Named, not temporaries inside the co_await: GCC 12 destroys those twice.
    std::string path;
    try {
        path = namespaceName ? client::ApiPath::checked(std::string(apiPath), {"namespaces", *namespaceName, "pods"})
                             : client::ApiPath::checked(std::string(apiPath), {"pods"});
    } catch (const client::DynamicClientError& unaddressable) {
        // No poll can reach such a namespace: its samples go and the loop ends without a request.
        metricsLog().error(unaddressable.what());
        dropPods(namespaceName);
        co_return;
    }
    std::function<void(const PodMetricsList&)> apply = [this, namespaceName](const PodMetricsList& list) {
        mergePods(namespaceName, list);
    };
    std::function<void()> drop = [this, namespaceName] { dropPods(namespaceName); };
    co_await poll(std::move(path), std::move(client), std::move(apply), std::move(drop));
}

boost::asio::awaitable<void> MetricsStore::pollNodes(client::DynamicClient client)
{
    std::string path = std::string(apiPath) + "/nodes";
    std::function<void(const NodeMetricsList&)> apply = [this](const NodeMetricsList& list) {
        // Starts empty, so a node missing from the answer disappears. A node without usage stays,
        // with a default sample.
        Samples samples;
        for (const auto& item : list.items)
            samples.insert_or_assign(item.metadata.name, item.usage ? item.usage->sample() : Sample{});
        setNodeSamples(std::move(samples));
    };
    std::function<void()> drop = [this] { setNodeSamples({}); };
    co_await poll(std::move(path), std::move(client), std::move(apply), std::move(drop));
}

void MetricsStore::mergePods(const std::optional<std::string>& namespaceName, const PodMetricsList& list)
{
    Samples samples;
    if (namespaceName) {
        // Working on a copy leaves podSamples_ whole for the setter's comparison, so an answer
        // with the same values signals nobody.
        samples = podSamples_;
        eraseNamespace(samples, *namespaceName);
    }
    // Keys come from each item's own namespace, not the polled one, since a poll of all namespaces
    // has none. An item without a namespace is stored as "/name".
    for (const auto& item : list.items)
        samples.insert_or_assign(podKey(item.metadata.namespaceName.value_or(""), item.metadata.name),
                                 item.usageTotals());
    setPodSamples(std::move(samples));
}

void MetricsStore::dropPods(const std::optional<std::string>& namespaceName)
{
    if (!namespaceName) {
        setPodSamples({});
        return;
    }
    Samples samples = podSamples_;
    eraseNamespace(samples, *namespaceName);
    setPodSamples(std::move(samples));
}

void MetricsStore::setAvailable(std::optional<bool> available)
{
    // None and false are different values, so a first check that fails still signals.
    if (available == available_)
        return;
    available_ = available;
    availableChanged();
}

void MetricsStore::setPodSamples(Samples samples)
{
    if (samples == podSamples_)
        return;
    podSamples_ = std::move(samples);
    podSamplesChanged();
}

void MetricsStore::setNodeSamples(Samples samples)
{
    if (samples == nodeSamples_)
        return;
    nodeSamples_ = std::move(samples);
    nodeSamplesChanged();
}

} // namespace dorvane
