// One node drain, from the review of its plan to its outcome: the review (node check and pod listing)
// remembers the client it used; the drain starts only on that same connection with nothing blocked,
// cordons the node with a UID test, confirms the refreshed plan, evicts pod by pod in passes until
// each is gone, and verifies the node, all raced against a deadline. It never uncordons the node.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/writes/NodeDrain.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/async/Signal.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane {
class ClusterSession;
}

namespace dorvane::writes {

class DrainRun {
public:
    enum class Phase { planning, planned, draining, complete, incomplete, timedOut, cancelled };

    struct PodState {
        enum class Kind { pending, evicting, evicted, blockedByPDB, failed };
        Kind kind = Kind::pending;
        std::string message; // blockedByPDB, failed
        bool operator==(const PodState&) const = default;
    };

    struct Row {
        NodeDrain::PodFacts facts;
        NodeDrain::Disposition disposition;
    };

    struct Hooks {
        std::function<boost::asio::awaitable<void>()> afterCordon;
        std::function<boost::asio::awaitable<void>()> beforeVerification;
        std::function<boost::asio::awaitable<void>(NodeDrain::PodFacts)> beforeEviction;
    };

    static constexpr std::chrono::seconds standardTimeout{300};
    static constexpr std::chrono::seconds standardPollInterval{5};

    // Texts.
    static constexpr std::string_view noConnectionText = "No cluster connection.";
    static constexpr std::string_view connectionChangedText = "Connection changed. Close and review the drain again.";
    static constexpr std::string_view nodeReplacedText = "The node was replaced. Close and review the new node before draining.";
    static constexpr std::string_view notCordonedText = "The node is no longer cordoned. Reload and review before draining.";
    static constexpr std::string_view timedOutText =
        "Drain timed out. Some pods may still be terminating or blocked by a PodDisruptionBudget.";
    static constexpr std::string_view podsChangedText =
        "Pods changed after cordon. Reload and review the new plan; no pods were evicted.";
    static constexpr std::string_view refreshedBlockedText = "The refreshed plan has blocked pods. Reload and review the plan.";
    static constexpr std::string_view unverifiedPodText = "A pod response could not be verified. Reload and review the plan.";
    static constexpr std::string_view requirementsChangedText = "A pod's drain requirements changed. Reload and review the plan.";
    static constexpr std::string_view podsRemainText = "Pods remain on the node. Reload and review them; the drain is not complete.";

    /// Main thread only. `uid` is empty when the node had none.
    DrainRun(std::string name, std::string uid, std::chrono::steady_clock::duration timeout = standardTimeout,
             std::chrono::steady_clock::duration pollInterval = standardPollInterval, Hooks hooks = {});
    ~DrainRun();
    DrainRun(const DrainRun&) = delete;
    DrainRun& operator=(const DrainRun&) = delete;

    const std::string& name() const;
    const std::string& uid() const;
    Phase phase() const;
    const NodeDrain::Options& options() const;
    void setOptions(NodeDrain::Options options);
    const std::optional<std::string>& planError() const;
    bool canceled() const;
    const std::vector<NodeDrain::PodFacts>& facts() const;
    const std::map<std::string, PodState>& progress() const;
    const std::optional<client::DynamicClient>& reviewedClient() const;
    bool isExecuting() const;

    // Derived from the plan, the options and the progress.
    std::vector<Row> podDispositions() const;
    std::vector<NodeDrain::PodFacts> podsToDrain() const;
    std::vector<Row> blockedPods() const;
    int skippedCount() const;
    struct BlockedCounts {
        int daemonSet = 0, emptyDir = 0, unmanaged = 0;
    };
    BlockedCounts blockedCounts() const;
    int goneCount() const;
    int waitingOnPDBCount() const;
    int failedCount() const;

    /// Loads a fresh plan with the session's client; ignored while a drain runs.
    void review(const ClusterSession& session);
    /// Drains the reviewed plan on the same connection; silently nothing unless planned and unblocked.
    void start(const ClusterSession& session);
    /// Stops the drain at its next request, wait or check; accepted evictions stand.
    void cancel();

    /// After any observed change.
    async::Signal<void()> changed;

    struct State;

private:
    std::shared_ptr<State> state_;
    async::OwnedTasks tasks_; // last: goes first
};

} // namespace dorvane::writes
