// The Cluster API and KubeVirt topology of one cluster window: while polling, lists every served
// kind of those groups that it recognises, one after the other, links the objects into a forest by
// owner UID (falling back to an object of the same namespace and name a level below), grades each
// node, publishes the forest and records its conditions into the session's condition history.
// A reload that is cancelled publishes nothing; kinds that fail are kept with the reason, so that
// the pane can say which ones are missing.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/detector/TopologyList.h"
#include "Dorvane/detector/TopologyNode.h"
#include "Dorvane/stores/ConditionHistoryStore.h"
#include "Platform/async/Clock.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/async/Signal.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace dorvane {
class ClusterSession;
}

namespace dorvane::detector {

class ClusterTopologyModel : public std::enable_shared_from_this<ClusterTopologyModel> {
public:
    static constexpr std::chrono::seconds pollInterval{4};

    /// One listed kind and its usable items, in list order.
    struct FetchedKind {
        client::ResourceKind kind;
        std::vector<TopologyItem> items;
    };
    /// A kind whose list failed in the last reload, and the failure's own text.
    struct KindFailure {
        client::ResourceKind kind;
        std::string reason;
        bool operator==(const KindFailure&) const = default;
    };

    /// Main thread only. `clock` carries the pause between reloads.
    static std::shared_ptr<ClusterTopologyModel> create(std::shared_ptr<ClusterSession> session,
                                                        async::Clock clock = async::Clock::system());
    ClusterTopologyModel(std::shared_ptr<ClusterSession> session, async::Clock clock);
    ClusterTopologyModel(const ClusterTopologyModel&) = delete;
    ClusterTopologyModel& operator=(const ClusterTopologyModel&) = delete;

    /// Starts the loop (reload, pause, repeat) unless one runs; the first reload starts at once.
    void startPolling();
    /// Cancels the loop; a reload under way then publishes nothing.
    void stopPolling();
    bool isPolling() const { return pollTask_.has_value(); }
    /// One complete poll in the caller's task; holds the model weakly.
    boost::asio::awaitable<void> reload();

    /// The node of that UID, depth-first through the forest; none when it is not in it.
    const TopologyNode* node(const std::string& id) const;

    const std::shared_ptr<ClusterSession>& session() const { return session_; }
    const std::vector<TopologyNode>& roots() const { return roots_; }
    bool hasLoaded() const { return hasLoaded_; }
    bool capiAbsent() const { return capiAbsent_; }
    const std::vector<KindFailure>& failures() const { return failures_; }
    const std::optional<std::string>& selectedID() const { return selectedID_; }
    void setSelectedID(std::optional<std::string> id);

    // The rules of a poll, pure.
    /// The catalogue kinds the topology lists, in catalogue order.
    static std::vector<client::ResourceKind> topologyKinds(const std::vector<client::ResourceKind>& catalog);
    static bool isClusterKind(const client::ResourceKind& kind);
    /// The level 0 to 9 that orders siblings and decides adoption by name.
    static int kindRank(const client::ResourceKind& kind);
    static components::StatusSeverity phaseSeverity(const std::optional<std::string>& phase);
    static components::StatusSeverity severity(const std::optional<std::string>& phase,
                                               const std::vector<details::GenericCondition>& conditions,
                                               bool terminating);
    /// The sorted forest of the fetched lists (kinds in fetch order).
    static std::vector<TopologyNode> buildTree(const std::vector<FetchedKind>& fetched);
    /// The kind's cluster-wide collection, each part checked to be one segment.
    static std::string listPath(const client::ResourceKind& kind);

    // Signals, on the main thread.
    async::Signal<void()> changed; // every publication of the forest, and the flags
    async::Signal<void()> selectionChanged;

private:
    static boost::asio::awaitable<void> reloadOf(std::weak_ptr<ClusterTopologyModel> owner);
    // The digest of each node's conditions when the model last handed them to the history, by UID.
    using RecordedDigests = std::unordered_map<std::string, std::size_t>;
    // One node's conditions prepared for the history, with a digest that tells a change.
    struct NodeConditions {
        std::size_t digest = 0;
        ConditionHistoryStore::PreparedConditions prepared; // its UID is the node's
        bool changed = true; // since the digests the forest was linked against
    };
    // A forest, its nodes' conditions depth-first and their digests.
    struct LinkedForest {
        std::vector<TopologyNode> roots;
        std::vector<NodeConditions> conditions;
        std::shared_ptr<const RecordedDigests> digests;
    };
    // buildTree and the conditions, compared with `recorded`, as a task for the event-loop group.
    static boost::asio::awaitable<LinkedForest> linked(std::vector<FetchedKind> fetched,
                                                       std::shared_ptr<const RecordedDigests> recorded);
    static boost::asio::awaitable<void> poll(std::weak_ptr<ClusterTopologyModel> owner, async::Clock clock);
    void publish(LinkedForest forest, std::vector<KindFailure> failures);
    // Hands the history the conditions of the nodes whose conditions changed since they were last
    // recorded, and all of them when the history was emptied since; it keeps only what it has not seen.
    void recordConditions(std::vector<NodeConditions> conditions);

    std::shared_ptr<ClusterSession> session_;
    async::Clock clock_;
    std::vector<TopologyNode> roots_;
    bool hasLoaded_ = false;
    bool capiAbsent_ = false;
    std::vector<KindFailure> failures_;
    std::optional<std::string> selectedID_;
    // Shared with the linking of the next forest, which tells the changes off the main thread.
    std::shared_ptr<const RecordedDigests> recordedDigests_ = std::make_shared<const RecordedDigests>();
    // A UID this model handed the history: only emptying the history takes one out of it.
    std::optional<std::string> historySentinel_;
    std::optional<async::OwnedTasks::TaskId> pollTask_;
    async::OwnedTasks tasks_; // last: cancelled first
};

} // namespace dorvane::detector
