// The pods card of a namespace: its pods counted by health step, from a list fetched every 15 s.
#pragma once

#include "Dorvane/components/StatusSeverity.h"
#include "Dorvane/dashboard/DashboardPoll.h"
#include "Dorvane/dashboard/NamespacePodsList.h"
#include "Platform/async/Signal.h"
#include "Platform/async/WeakOwner.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::dashboard {

using components::StatusSeverity;

/// Main thread only.
class NamespacePodsModel {
public:
    using Counts = std::map<StatusSeverity, std::int64_t>;

    /// One legend row and ring sector; only steps that hold a pod have one.
    struct Bucket {
        StatusSeverity severity = StatusSeverity::unknown;
        std::string label;
        std::int64_t count = 0;
        friend bool operator==(const Bucket&, const Bucket&) = default;
    };

    enum class Display { counting, failed, empty, chart };

    NamespacePodsModel(std::shared_ptr<ClusterSession> session, std::string namespaceName,
                       DashboardPoll::SleepFunction sleep = {});

    const std::optional<Counts>& counts() const { return counts_; }
    bool lastFetchFailed() const { return lastFetchFailed_; }
    const std::optional<std::string>& taskKey() const { return poll_.taskKey(); }
    /// Off screen the card polls nothing.
    void setActive(bool active) { poll_.setActive(active); }

    Display display() const;
    /// The placeholder of every display but the chart.
    std::string displayText() const;
    std::vector<Bucket> buckets() const { return counts_ ? bucketsOf(*counts_) : std::vector<Bucket>{}; }

    /// The health step of one pod.
    static StatusSeverity bucket(const NamespacePodsList::Item& pod);
    static Counts tally(const NamespacePodsList& list);
    /// The steps with pods, in the legend's order: Running, Not ready, Pending, Failed,
    /// Terminating, Completed, Unknown.
    static std::vector<Bucket> bucketsOf(const Counts& counts);
    /// "4 pods: 3 running, 1 not ready".
    static std::string spokenSummary(const std::vector<Bucket>& buckets);
    static std::int64_t total(const std::vector<Bucket>& buckets);

    async::Signal<void()> changed;

private:
    // The counts of a pod list, tallied where it is decoded.
    struct Tally {
        Counts counts;
        static Tally fromJSON(const boost::json::value& value) { return {tally(NamespacePodsList::fromJSON(value))}; }
    };

    static boost::asio::awaitable<DashboardPoll::Apply> fetch(client::DynamicClient client, std::string namespaceName,
                                                              async::WeakOwner<NamespacePodsModel> owner);

    std::optional<Counts> counts_;
    bool lastFetchFailed_ = false;
    async::OwnerAnchor<NamespacePodsModel> anchor_{*this};
    DashboardPoll poll_; // last: starts once the state above exists, cancelled first
};

} // namespace dorvane::dashboard
