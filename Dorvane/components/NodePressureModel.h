// The polling behind the scheduling pressure card of one node: every 15 s it lists the node's pods
// that still hold their requests and, while the metrics API is available, reads the node's usage.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/components/KeyedPollTask.h"
#include "Dorvane/components/MetricsPollSource.h"
#include "Dorvane/components/NodePodsList.h"
#include "Dorvane/components/NodePressureRow.h"
#include "Platform/async/Signal.h"
#include "Platform/async/WeakOwner.h"

#include <boost/asio/awaitable.hpp>
#include <boost/signals2/connection.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace dorvane::components {

/// Main thread only. The task is keyed by the node and the session's client; a new client restarts
/// it with the counts emptied. Unlike the usage card it runs whatever the metrics availability.
class NodePressureModel {
public:
    struct Allocatable {
        std::optional<std::string> cpu;
        std::optional<std::string> memory;
        std::optional<std::string> pods;
    };

    using Duration = std::chrono::steady_clock::duration;
    /// The wait between rounds; cancelling the waiting task must end it.
    using SleepFunction = std::function<boost::asio::awaitable<void>(Duration)>;

    static constexpr Duration pollInterval = std::chrono::seconds(15);

    NodePressureModel(MetricsPollSource source, std::string nodeName, Allocatable allocatable,
                      SleepFunction sleep = {});
    ~NodePressureModel();
    NodePressureModel(const NodePressureModel&) = delete;
    NodePressureModel& operator=(const NodePressureModel&) = delete;

    const std::optional<NodePressureRequested>& requested() const;
    const std::optional<MetricsSample>& usage() const;
    bool lastFetchFailed() const;
    /// The live column is shown while this holds.
    bool metricsAvailable() const;
    const std::optional<std::string>& taskKey() const { return poll_.key(); }

    /// "Counting requests…" or the failure text, while `requested` is absent.
    std::string placeholderText() const;
    /// The CPU, memory and pods rows; empty while `requested` is absent.
    std::vector<NodePressureRow> rows() const;

    /// GET /api/v1/pods with this one query parameter.
    static client::Query podListQuery(const std::string& nodeName);

    /// After any field changed.
    async::Signal<void()> changed;

    struct State;

private:
    void follow();
    static boost::asio::awaitable<void> poll(std::weak_ptr<State> weak, client::DynamicClient client,
                                             std::string nodeName, SleepFunction sleep);

    MetricsPollSource source_;
    std::string nodeName_;
    Allocatable allocatable_;
    SleepFunction sleep_;
    std::shared_ptr<State> state_; // held weakly by the task
    async::OwnerAnchor<NodePressureModel> anchor_{*this};
    boost::signals2::scoped_connection availableConnection_;
    boost::signals2::scoped_connection clientConnection_;
    KeyedPollTask poll_; // last: cancelled first
};

} // namespace dorvane::components
