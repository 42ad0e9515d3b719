/*
 * Builds the machine topology of a cluster from the API server and publishes it as a forest of
 * nodes. A poll reloads in a loop: it picks the relevant kinds from the session's catalogue, lists
 * them one by one, and hands the lists to a strand, where ForestBuilder links them by owner UID
 * and then by name and the conditions are digested. The model then swaps in the new roots, passes
 * changed conditions to the session's history and signals. The coroutines hold the model weakly,
 * so it must be owned by a shared_ptr.
 */
#include "Dorvane/detector/ClusterTopologyModel.h"

#include "Dorvane/client/ApiPath.h"
#include "Dorvane/client/ExceptionText.h"
#include "Dorvane/client/HashCombine.h"
#include "Dorvane/components/LocalizedTextOrder.h"
#include "Dorvane/session/ClusterSession.h"
#include "Platform/async/BackgroundRelease.h"
#include "Platform/async/EventLoopGroup.h"
#include "Platform/async/FailureLog.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/RunOn.h"
#include "Platform/async/Sleep.h"

#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <cctype>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace dorvane::detector {
namespace {

using components::StatusSeverity;

bool endsWithOneOf(std::string_view text, std::initializer_list<std::string_view> suffixes)
{
    return std::any_of(suffixes.begin(), suffixes.end(), [&](std::string_view suffix) { return text.ends_with(suffix); });
}

bool isNamedOneOf(std::string_view text, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), text) != names.end();
}

constexpr std::string_view capiCoreGroup = "cluster.x-k8s.io";

std::string lowerCasedPhase(std::string text)
{
    // The unsigned parameter matters: std::tolower is undefined for the negative values a plain
    // char may hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The node's drawn parts (its UID, kind, name, phase and severity), then its children's digests in order.
std::size_t subtreeDigest(const TopologyNode& node)
{
    // The namespace and the conditions are not mixed in: a condition reaches the digest through
    // the severity it leads to.
    const std::hash<std::string> text;
    std::size_t seed = 0;
    for (const std::string* part : {&node.id, &node.name, &node.kind.group, &node.kind.resource, &node.kind.kind})
        client::hashCombine(seed, text(*part));
    client::hashCombine(seed, node.phase ? text(*node.phase) : std::size_t(1));
    client::hashCombine(seed, std::size_t(node.severity));
    client::hashCombine(seed, node.children ? node.children->size() : 0);
    if (node.children)
        for (const auto& child : *node.children)
            client::hashCombine(seed, child.digest);
    return seed;
}

// One listed object while the forest is built.
struct ListedRecord {
    // Both pointers lead into the fetched lists, which must outlive the builder; nodes() copies
    // what a node needs.
    const client::ResourceKind* kind;
    const TopologyItem* item;
};

// Gives each distinct UID an index and keeps the children, the parent flag and the rank in vectors
// parallel to `records_`. The constructor does the linking, and forest() then turns the indices
// into nodes from the roots down.
class ForestBuilder {
public:
    explicit ForestBuilder(const std::vector<ClusterTopologyModel::FetchedKind>& fetched)
    {
        for (const auto& list : fetched)
            for (const auto& item : list.items) {
                // A UID listed twice keeps its first index but takes the later kind and item, so
                // the object appears once.
                const auto [at, inserted] = position_.try_emplace(item.uid, records_.size());
                if (inserted)
                    records_.push_back({&list.kind, &item});
                else
                    records_[at->second] = {&list.kind, &item};
            }
        children_.resize(records_.size());
        parented_.assign(records_.size(), false);
        ranks_.resize(records_.size());
        for (std::size_t i = 0; i < records_.size(); ++i)
            ranks_[i] = ClusterTopologyModel::kindRank(*records_[i].kind);
        // Owner links come first: adoption by name is for the objects that still have no parent
        // after them.
        linkByOwner();
        adoptByName();
    }

    std::vector<TopologyNode> forest()
    {
        std::vector<std::size_t> roots;
        for (std::size_t i = 0; i < records_.size(); ++i)
            if (!parented_[i])
                roots.push_back(i);
        onPath_.assign(records_.size(), false);
        return nodes(roots);
    }

private:
    // Puts an object under the first of its owners that was listed. With the owners x and b, where
    // x was not fetched and b has index 2, the object joins children_[2]. Stopping there gives it
    // one parent, so it is not drawn twice.
    void linkByOwner()
    {
        for (std::size_t i = 0; i < records_.size(); ++i)
            for (const auto& owner : records_[i].item->ownerUIDs) {
                const auto found = position_.find(owner);
                if (found == position_.end())
                    continue;
                children_[found->second].push_back(i);
                parented_[i] = true;
                break;
            }
    }

    // Puts a parentless object under one of the same namespace and name with a lower rank,
    // choosing the nearest level. A VirtualMachine (7) that shares its name with a core Machine
    // (5) and a provider machine (6) goes under the latter. Clusters stay roots unless an owner
    // claimed them.
    void adoptByName()
    {
        std::unordered_map<std::string, std::vector<std::size_t>> byName;
        // An object without a namespace gets the key "/name". Kubernetes names hold no slash, so
        // two different pairs cannot share a key.
        for (std::size_t i = 0; i < records_.size(); ++i)
            byName[records_[i].item->namespaceName.value_or("") + "/" + records_[i].item->name].push_back(i);
        for (std::size_t i = 0; i < records_.size(); ++i) {
            if (parented_[i] || ClusterTopologyModel::isClusterKind(*records_[i].kind))
                continue;
            const auto& group = byName[records_[i].item->namespaceName.value_or("") + "/" + records_[i].item->name];
            std::optional<std::size_t> adopter;
            for (const std::size_t candidate : group) {
                // The rank must be strictly lower, so two objects of one name cannot adopt each
                // other.
                if (candidate == i || records_[candidate].item->uid == records_[i].item->uid ||
                    ranks_[candidate] >= ranks_[i])
                    continue;
                // On equal ranks the candidate listed first stays.
                if (!adopter || ranks_[candidate] > ranks_[*adopter])
                    adopter = candidate;
            }
            if (adopter) {
                children_[*adopter].push_back(i);
                parented_[i] = true;
            }
        }
    }

    // The nodes of `indices` that are not ancestors already, in display order.
    std::vector<TopologyNode> nodes(const std::vector<std::size_t>& indices)
    {
        std::vector<TopologyNode> built;
        std::vector<std::string> keys;
        for (const std::size_t i : indices) {
            // `onPath_` marks the nodes from the root down to this one; skipping them keeps the
            // recursion from entering an ancestor again.
            if (onPath_[i])
                continue;
            onPath_[i] = true;
            const auto& item = *records_[i].item;
            TopologyNode node{item.uid, *records_[i].kind, item.name, item.namespaceName, item.phase, item.conditions,
                              ClusterTopologyModel::severity(item.phase, item.conditions, item.terminating), std::nullopt};
            // The children are built before the digest, which mixes in theirs. A leaf keeps an
            // empty optional, not an empty vector.
            if (auto children = nodes(children_[i]); !children.empty())
                node.children = std::move(children);
            node.digest = subtreeDigest(node);
            onPath_[i] = false;
            // Read before the next line moves the node away.
            keys.push_back(components::localizedSortKey(node.name));
            built.push_back(std::move(node));
        }
        // Level first, then the name as a file browser orders it; the key is computed once per node.
        std::vector<std::size_t> order(built.size());
        // Indices are sorted, not nodes, so `levels`, `keys` and `built` keep matching positions.
        // Equal levels and keys stay in listing order, as the sort is stable.
        std::iota(order.begin(), order.end(), 0);
        std::vector<int> levels;
        for (const auto& node : built)
            levels.push_back(ClusterTopologyModel::kindRank(node.kind));
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (levels[a] != levels[b])
                return levels[a] < levels[b];
            return keys[a] < keys[b];
        });
        std::vector<TopologyNode> sorted;
        sorted.reserve(built.size());
        for (const std::size_t i : order)
            sorted.push_back(std::move(built[i]));
        return sorted;
    }

    std::vector<ListedRecord> records_;
    std::unordered_map<std::string, std::size_t> position_;
    std::vector<std::vector<std::size_t>> children_;
    std::vector<bool> parented_;
    std::vector<int> ranks_;
    std::vector<bool> onPath_;
};

const TopologyNode* findTopologyNode(const std::vector<TopologyNode>& nodes, const std::string& id)
{
    for (const auto& node : nodes) {
        if (node.id == id)
            return &node;
        if (node.children)
            if (const auto* found = findTopologyNode(*node.children, id))
                return found;
    }
    return nullptr;
}

std::size_t conditionsDigest(const std::vector<details::GenericCondition>& conditions)
{
    // Tells whether a node's conditions differ from those of the last published load. An absent
    // reason or message is hashed as "\x01", which keeps it apart from an empty one.
    std::size_t seed = conditions.size();
    const std::hash<std::string> text;
    for (const auto& condition : conditions) {
        for (const auto* part : {&condition.type, &condition.status})
            client::hashCombine(seed, text(*part));
        client::hashCombine(seed, text(condition.reason.value_or("\x01")));
        client::hashCombine(seed, text(condition.message.value_or("\x01")));
        client::hashCombine(seed, condition.lastTransitionTime
                                      ? std::size_t(condition.lastTransitionTime->time_since_epoch().count())
                                      : std::size_t(1));
    }
    return seed;
}

template <typename NodeConditions>
void prepareConditions(const std::vector<TopologyNode>& nodes, std::chrono::system_clock::time_point observedAt,
                       std::vector<NodeConditions>& prepared)
{
    // Flattens the forest, parents before children. Nodes without conditions get no entry, so they
    // have neither a digest nor a place in the history batch.
    for (const auto& node : nodes) {
        if (!node.conditions.empty()) {
            std::vector<ConditionHistoryStore::ObservedCondition> observed;
            observed.reserve(node.conditions.size());
            for (const auto& condition : node.conditions)
                observed.push_back({condition.type, condition.status, condition.reason, condition.message,
                                    condition.lastTransitionTime});
            prepared.push_back({conditionsDigest(node.conditions),
                                ConditionHistoryStore::prepare(node.id, observed, observedAt)});
        }
        if (node.children)
            prepareConditions(*node.children, observedAt, prepared);
    }
}

} // namespace

std::shared_ptr<ClusterTopologyModel> ClusterTopologyModel::create(std::shared_ptr<ClusterSession> session,
                                                                   async::Clock clock)
{
    return std::make_shared<ClusterTopologyModel>(std::move(session), std::move(clock));
}

ClusterTopologyModel::ClusterTopologyModel(std::shared_ptr<ClusterSession> session, async::Clock clock)
    : session_(std::move(session)), clock_(std::move(clock)), tasks_(async::mainExecutor())
{
}

void ClusterTopologyModel::startPolling()
{
    if (pollTask_)
        return;
    // For a model outside a shared_ptr the weak pointer is empty, and poll() ends at its first
    // check.
    pollTask_ = tasks_.spawn(poll(weak_from_this(), clock_), "topology poll");
}

void ClusterTopologyModel::stopPolling()
{
    if (!pollTask_)
        return;
    // A reload under way checks for cancellation before it publishes, so the forest on show stays.
    // Clearing the handle lets startPolling() start again.
    tasks_.cancel(*pollTask_);
    pollTask_.reset();
}

boost::asio::awaitable<void> ClusterTopologyModel::reload() { return reloadOf(weak_from_this()); }

// The pointer leads into `roots_` and is good until the next publish() swaps them; keep the ID,
// not the pointer.
const TopologyNode* ClusterTopologyModel::node(const std::string& id) const { return findTopologyNode(roots_, id); }

void ClusterTopologyModel::setSelectedID(std::optional<std::string> id)
{
    if (id == selectedID_)
        return;
    // The ID is not looked up in the forest, and publish() leaves it alone: a selection outlasts a
    // load in which its node is missing, and node() then gives null.
    selectedID_ = std::move(id);
    selectionChanged();
}

bool ClusterTopologyModel::isClusterKind(const client::ResourceKind& kind)
{
    return kind.group == capiCoreGroup && kind.kind == "Cluster";
}

std::vector<client::ResourceKind> ClusterTopologyModel::topologyKinds(const std::vector<client::ResourceKind>& catalog)
{
    std::vector<client::ResourceKind> kinds;
    for (const auto& kind : catalog) {
        if (!kind.hasVerb("list") || !kind.hasVerb("watch"))
            continue;
        const bool core = kind.group == capiCoreGroup &&
                          isNamedOneOf(kind.kind, {"Cluster", "Machine", "MachineSet", "MachineDeployment", "MachinePool"});
        // The leading dot leaves out the core group itself, which is matched by exact names above.
        // In "infrastructure.cluster.x-k8s.io", "DockerMachine" passes by its ending, while
        // "DockerMachineTemplate" does not.
        const bool provider = std::string_view(kind.group).ends_with(".cluster.x-k8s.io") && !std::string_view(kind.kind).ends_with("Template") &&
                              endsWithOneOf(kind.kind, {"ControlPlane", "Cluster", "Machine", "MachineSet", "MachinePool"});
        const bool virtualMachine = kind.group == "kubevirt.io" && isNamedOneOf(kind.kind, {"VirtualMachine", "VirtualMachineInstance"});
        if (core || provider || virtualMachine)
            kinds.push_back(kind);
    }
    return kinds;
}

// The rank serves twice: siblings are sorted by it, and adoption by name goes from a higher rank
// to a lower one. Changing a number therefore changes the tree's shape as well as its order.
int ClusterTopologyModel::kindRank(const client::ResourceKind& kind)
{
    const std::string_view name = kind.kind;
    if (kind.group == capiCoreGroup) {
        if (name == "Cluster")
            return 0;
        if (name == "MachineDeployment")
            return 3;
        if (name == "MachineSet")
            return 4;
        if (name == "Machine" || name == "MachinePool")
            return 5;
        return 9;
    }
    if (name.ends_with("ControlPlane"))
        return 1;
    // Tested before the "Machine" ending below, which "VirtualMachine" also has and which would
    // give it 6.
    if (name == "VirtualMachine")
        return 7;
    if (name == "VirtualMachineInstance")
        return 8;
    if (name.ends_with("Cluster"))
        return 2;
    if (name.ends_with("Machine"))
        return 6;
    return 9;
}

StatusSeverity ClusterTopologyModel::phaseSeverity(const std::optional<std::string>& phase)
{
    if (!phase)
        return StatusSeverity::ok;
    // Phases are compared in lower case, so "ScalingUp" matches "scalingup". A phase that is not
    // named below counts as ok, like an absent one.
    const std::string lower = lowerCasedPhase(*phase);
    if (isNamedOneOf(lower, {"pending", "provisioning", "scheduling", "starting", "scalingup", "scalingdown", "deleting",
                        "notready"}))
        return StatusSeverity::progressing;
    if (lower == "failed")
        return StatusSeverity::error;
    if (lower == "unknown")
        return StatusSeverity::unknown;
    return StatusSeverity::ok;
}

// Termination outranks everything; otherwise the phase sets the start and the conditions can make
// it worse. "Provisioning" gives progressing, and Ready "False" turns that into a warning, whereas
// Ready "Unknown" leaves it. A failed phase stays an error. The order of the conditions does not
// matter.
StatusSeverity ClusterTopologyModel::severity(const std::optional<std::string>& phase,
                                              const std::vector<details::GenericCondition>& conditions,
                                              bool terminating)
{
    if (terminating)
        return StatusSeverity::terminating;
    StatusSeverity result = phaseSeverity(phase);
    for (const auto& condition : conditions) {
        if (condition.type != "Ready" && condition.type != "Available")
            continue;
        if (condition.status == "True")
            continue;
        if (condition.status == "False") {
            if (result != StatusSeverity::warning && result != StatusSeverity::error)
                result = StatusSeverity::warning;
        } else if (result == StatusSeverity::ok) {
            result = StatusSeverity::unknown;
        }
    }
    return result;
}

std::vector<TopologyNode> ClusterTopologyModel::buildTree(const std::vector<FetchedKind>& fetched)
{
    return ForestBuilder(fetched).forest();
}

// Has no namespace segment, so the list covers all namespaces: "/apis/", then group, version and
// resource, or "/api/", version and resource for the core API, whose group is empty.
std::string ClusterTopologyModel::listPath(const client::ResourceKind& kind)
{
    if (kind.group.empty())
        return client::ApiPath::checked("/api", {kind.version, kind.resource});
    return client::ApiPath::checked("/apis", {kind.group, kind.version, kind.resource});
}

// Runs off the main thread, so it works on its own arguments and touches no member of the model.
// `recorded` must not be null.
boost::asio::awaitable<ClusterTopologyModel::LinkedForest>
ClusterTopologyModel::linked(std::vector<FetchedKind> fetched, std::shared_ptr<const RecordedDigests> recorded)
{
    LinkedForest forest{buildTree(fetched), {}, {}};
    // The lists were read just now: the states are observed at linking.
    prepareConditions(forest.roots, std::chrono::system_clock::now(), forest.conditions);
    auto digests = std::make_shared<RecordedDigests>();
    // A new map is filled, not the old one changed: the model may still share that one, and the
    // UIDs of deleted nodes drop out this way.
    digests->reserve(forest.conditions.size());
    for (auto& node : forest.conditions) {
        const auto last = recorded->find(node.prepared.uid);
        node.changed = last == recorded->end() || last->second != node.digest;
        digests->insert_or_assign(node.prepared.uid, node.digest);
    }
    forest.digests = std::move(digests);
    co_return forest;
}

// Hands the history the nodes whose digest changed. The sentinel is a UID known to have been in
// the history; when it is gone, the history was emptied and unchanged nodes must be written again.
// With 40 unchanged nodes the batch is empty, but after such a clearing it holds all 40.
void ClusterTopologyModel::recordConditions(std::vector<NodeConditions> conditions)
{
    auto& history = session_->conditionHistory();
    const bool emptied = historySentinel_ && !history.byUID().contains(*historySentinel_);
    std::optional<std::string> sentinel;
    // Copied here, because the loop below may move this node's conditions into the batch.
    if (!conditions.empty())
        sentinel = conditions.front().prepared.uid;
    // One batch, so that the history's listeners re-read once per poll, not once per node.
    std::vector<ConditionHistoryStore::PreparedConditions> batch;
    for (auto& node : conditions)
        if (node.changed || emptied)
            batch.push_back(std::move(node.prepared));
    history.recordAll(std::move(batch));
    // Taken over once the history really holds it; otherwise a missing entry would look like an
    // emptied history at the next load.
    if (sentinel && history.byUID().contains(*sentinel))
        historySentinel_ = std::move(sentinel);
    // Freed off the main thread, where it was made.
    async::releaseInBackground(std::move(conditions));
}

void ClusterTopologyModel::publish(LinkedForest forest, std::vector<KindFailure> failures)
{
    // The old forest is freed off the main thread, as the new one was built there.
    std::swap(roots_, forest.roots);
    async::releaseInBackground(std::move(forest.roots));
    failures_ = std::move(failures);
    // The forest published without a Cluster kind has no digests. Keeping the old map then spares
    // linked() a null pointer.
    if (forest.digests) {
        std::swap(recordedDigests_, forest.digests);
        async::releaseInBackground(std::move(forest.digests));
    }
    recordConditions(std::move(forest.conditions));
    // Set before the signal, like the roots, failures and history above, so listeners find the
    // whole new state.
    hasLoaded_ = true;
    changed();
}

// Locks the model for short stretches and holds no strong reference across a co_await, so the
// model can be destroyed while a request is under way.
boost::asio::awaitable<void> ClusterTopologyModel::reloadOf(std::weak_ptr<ClusterTopologyModel> owner)
{
    std::optional<client::DynamicClient> client;
    std::vector<client::ResourceKind> kinds;
    {
        auto self = owner.lock();
        // Without a client nothing is published: the former forest and `hasLoaded_` stay as they
        // are.
        if (!self || !self->session_->dynamicClient())
            co_return;
        client = self->session_->dynamicClient();
        kinds = topologyKinds(self->session_->catalog());
        // With no Cluster kind in the catalogue no request is sent; an empty forest is published
        // and counts as loaded.
        if (std::none_of(kinds.begin(), kinds.end(), isClusterKind)) {
            self->capiAbsent_ = true;
            self->publish({}, {});
            co_return;
        }
        if (self->capiAbsent_) {
            self->capiAbsent_ = false;
            // Signalled before the lists are read, so listeners learn at once that the kinds are
            // there.
            self->changed();
        }
    }

    std::vector<FetchedKind> fetched;
    std::vector<KindFailure> failures;
    for (const auto& kind : kinds) {
        try {
            // Named, not a temporary inside the co_await: GCC 12 destroys those twice.
            std::string path = listPath(kind);
            auto list = co_await client->getDecoded<TopologyList>(std::move(path));
            fetched.push_back({kind, std::move(list.items)});
        } catch (...) {
            // One failed kind does not stop the others. Objects whose owners are of that kind may
            // then be adopted by name or stand as roots.
            failures.push_back({kind, client::exceptionText(std::current_exception())});
        }
        // A cancelled reload publishes nothing: a forest cut short would show orphans as roots.
        if (async::isCancelled(co_await boost::asio::this_coro::cancellation_state))
            co_return;
    }
    // Linking and sorting thousands of records is no work for the main thread.
    // Named, not temporaries inside the co_await: GCC 12 destroys those twice.
    std::shared_ptr<const RecordedDigests> recorded;
    if (auto self = owner.lock())
        recorded = self->recordedDigests_;
    else
        co_return;
    auto strand = async::EventLoopGroup::shared().makeStrand();
    auto linking = linked(std::move(fetched), std::move(recorded));
    auto forest = co_await async::runOn(strand, std::move(linking));
    // Checked again, as polling may have been stopped while the forest was being linked.
    if (async::isCancelled(co_await boost::asio::this_coro::cancellation_state))
        co_return;
    auto self = owner.lock();
    if (!self)
        co_return;
    self->publish(std::move(forest), std::move(failures));
}

boost::asio::awaitable<void> ClusterTopologyModel::poll(std::weak_ptr<ClusterTopologyModel> owner, async::Clock clock)
{
    for (;;) {
        if (async::isCancelled(co_await boost::asio::this_coro::cancellation_state) || owner.expired())
            co_return;
        // The pause starts when the reload has ended, so a slow reload delays the next one of this
        // loop and does not overlap it.
        co_await reloadOf(owner);
        // Leaving from inside the handler is what GCC 12 miscompiles; the flag leaves after it.
        bool sleepCancelled = false;
        try {
            co_await clock.sleep(pollInterval);
        } catch (...) {
            sleepCancelled = true; // the pane left the screen
        }
        if (sleepCancelled)
            co_return;
    }
}

} // namespace dorvane::detector
