// Live CPU and memory use from the cluster's resource metrics API, for one cluster session:
// whether the API is served, and the latest sample per pod and per node.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/client/MetricsLists.h"
#include "Platform/async/Signal.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

/// Main thread only. It has no timer of its own: the session runs one availability check per
/// connection, and each view that shows metrics runs a polling loop for as long as it is shown.
/// Several loops may run over one store; a loop for one namespace only replaces that namespace's
/// pod samples. The caller cancels its check or loop before the store goes: once cancelled, they
/// touch the store no more.
class MetricsStore {
public:
    using Sample = MetricsSample;
    /// Pod samples are keyed by "<namespace>/<name>" (see podKey), node samples by node name.
    using Samples = std::map<std::string, Sample, std::less<>>;
    using Duration = std::chrono::steady_clock::duration;
    /// How a loop waits between polls; cancelling the waiting task must end the wait.
    using SleepFunction = std::function<boost::asio::awaitable<void>(Duration)>;

    static constexpr Duration pollInterval = std::chrono::seconds(15);
    static constexpr std::string_view apiPath = "/apis/metrics.k8s.io/v1beta1";

    /// `sleep` is a test seam; empty means a timer on the caller's executor.
    explicit MetricsStore(SleepFunction sleep = {});
    MetricsStore(const MetricsStore&) = delete;
    MetricsStore& operator=(const MetricsStore&) = delete;

    /// The namespace as reported ("" when none), "/", the pod name; nothing escaped.
    static std::string podKey(std::string_view namespaceName, std::string_view podName);

    /// One GET of the API's root: `available` becomes true on success, false on any failure.
    /// Never throws; a check cancelled meanwhile leaves `available` as it was.
    boost::asio::awaitable<void> detectAvailability(client::DynamicClient client);

    /// Polls the pods of a namespace (none: all namespaces) at once and then every pollInterval
    /// until cancelled. A failed poll drops the polled scope's samples and is retried a period
    /// later; HTTP 404 also sets `available` to false and ends the loop. A namespace that is not one
    /// path segment drops its samples and ends the loop at once, logged, without a request. Never throws.
    boost::asio::awaitable<void> pollPods(std::optional<std::string> namespaceName, client::DynamicClient client);
    /// The same for the nodes; every answer replaces `nodeSamples`.
    boost::asio::awaitable<void> pollNodes(client::DynamicClient client);

    /// None until probed; only the check sets true, a poll's 404 sets false.
    const std::optional<bool>& available() const { return available_; }
    const Samples& podSamples() const { return podSamples_; }
    const Samples& nodeSamples() const { return nodeSamples_; }
    /// Assigning an equal value notifies nobody. The session resets the store with none and empty maps.
    void setAvailable(std::optional<bool> available);
    void setPodSamples(Samples samples);
    void setNodeSamples(Samples samples);

    /// Emitted on the main thread after the property changed.
    async::Signal<void()> availableChanged;
    async::Signal<void()> podSamplesChanged;
    async::Signal<void()> nodeSamplesChanged;

private:
    // One polling loop: each answer goes to `apply`, each failure to `drop`; a 404 ends it.
    template <typename List>
    boost::asio::awaitable<void> poll(std::string path, client::DynamicClient client,
                                      std::function<void(const List&)> apply, std::function<void()> drop);
    void mergePods(const std::optional<std::string>& namespaceName, const PodMetricsList& list);
    void dropPods(const std::optional<std::string>& namespaceName);

    SleepFunction sleep_;
    std::optional<bool> available_;
    Samples podSamples_;
    Samples nodeSamples_;
};

} // namespace dorvane
