// The top consumers card of a namespace: the three pods using the most CPU and the three using the
// most memory, from the session's metrics store, which the card keeps polling while it is shown.
// The card exists only while the cluster is known to serve the metrics API.
#pragma once

#include "Dorvane/components/KeyedPollTask.h"
#include "Dorvane/stores/MetricsStore.h"
#include "Platform/async/Signal.h"

#include <boost/signals2/connection.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane {
class ClusterSession;
}

namespace dorvane::dashboard {

/// Main thread only.
class TopConsumersModel {
public:
    struct Row {
        std::string name;
        MetricsSample sample;
        friend bool operator==(const Row&, const Row&) = default;
    };

    static constexpr std::size_t listLength = 3;

    TopConsumersModel(std::shared_ptr<ClusterSession> session, std::string namespaceName);
    ~TopConsumersModel();
    TopConsumersModel(const TopConsumersModel&) = delete;
    TopConsumersModel& operator=(const TopConsumersModel&) = delete;

    /// Only while the metrics API is known to be served; the card takes no room otherwise.
    bool visible() const;
    const std::optional<std::string>& taskKey() const { return poll_.key(); }
    /// Off screen the card polls nothing.
    void setActive(bool active);

    /// The namespace's pods with a sample, in the store's order; empty shows "Collecting the first sample…".
    std::vector<Row> rows() const;
    /// Opens the pod in the window's pod table.
    void open(const std::string& podName) const;

    static std::vector<Row> rowsOf(const std::string& namespaceName, const MetricsStore::Samples& samples);
    /// The first three by CPU, largest first; equal values keep their order.
    static std::vector<Row> topByCPU(std::vector<Row> rows);
    /// The first three by memory, largest first; equal values keep their order.
    static std::vector<Row> topByMemory(std::vector<Row> rows);
    static std::string cpuText(const Row& row);
    static std::string memoryText(const Row& row);

    async::Signal<void()> changed;

private:
    void follow();

    std::shared_ptr<ClusterSession> session_;
    std::string namespaceName_;
    bool active_ = true;
    std::vector<boost::signals2::scoped_connection> connections_;
    components::KeyedPollTask poll_; // last: cancelled first
};

} // namespace dorvane::dashboard
