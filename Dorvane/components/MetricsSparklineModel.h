// The polling behind the live usage card of one pod or node: while the session reports the metrics
// API as available it asks that API for the one object every 15 s and keeps the samples.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/components/KeyedPollTask.h"
#include "Dorvane/components/MetricsPollSource.h"
#include "Dorvane/components/SparklineHistory.h"
#include "Platform/async/Signal.h"
#include "Platform/async/WeakOwner.h"
#include "Platform/kube/Iso8601.h"

#include <boost/asio/awaitable.hpp>
#include <boost/signals2/connection.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace dorvane::components {

/// Main thread only. The polling task is keyed by the target and the session's client: a new
/// client (a reconnect) restarts it with an empty history; metrics becoming unavailable stop it.
class MetricsSparklineModel {
public:
    struct Target {
        enum class Kind { pod, node };
        Kind kind = Kind::node;
        std::string namespaceName; // pods only
        std::string name;

        static Target pod(std::string namespaceName, std::string name) { return {Kind::pod, std::move(namespaceName), std::move(name)}; }
        static Target node(std::string name) { return {Kind::node, {}, std::move(name)}; }
        bool operator==(const Target&) const = default;
    };

    using Duration = std::chrono::steady_clock::duration;
    /// Test seams: the wait between rounds (cancelling the waiting task must end it) and the clock
    /// that stamps a sample the API sent without a time.
    struct Environment {
        std::function<boost::asio::awaitable<void>(Duration)> sleep;
        std::function<kube::Timestamp()> now;
        static Environment standard();
    };

    static constexpr Duration pollInterval = std::chrono::seconds(15);

    MetricsSparklineModel(MetricsPollSource source, Target target,
                          Environment environment = Environment::standard());
    ~MetricsSparklineModel();
    MetricsSparklineModel(const MetricsSparklineModel&) = delete;
    MetricsSparklineModel& operator=(const MetricsSparklineModel&) = delete;

    /// Only while the metrics API is known to be available; otherwise the card shows nothing.
    bool shown() const;
    const SparklineHistory& history() const;
    bool lastFetchFailed() const;
    /// The key of the running task; none while no task runs.
    const std::optional<std::string>& taskKey() const;
    const Target& target() const { return target_; }

    /// "Collecting the first sample…" or the no-data text while the history is empty.
    std::string placeholderText() const;

    /// The request of one sample; the path is built segment by segment (std::invalid_argument for a
    /// name that is not one segment).
    static std::string requestPath(const Target& target);

    /// After any field changed (shown, history, lastFetchFailed).
    async::Signal<void()> changed;

    struct State;

private:
    void follow();
    static boost::asio::awaitable<void> poll(std::weak_ptr<State> weak, client::DynamicClient client, Target target,
                                             Environment environment);

    MetricsPollSource source_;
    Target target_;
    Environment environment_;
    std::shared_ptr<State> state_; // held weakly by the task
    async::OwnerAnchor<MetricsSparklineModel> anchor_{*this};
    boost::signals2::scoped_connection availableConnection_;
    boost::signals2::scoped_connection clientConnection_;
    KeyedPollTask poll_; // last: cancelled first
};

} // namespace dorvane::components
