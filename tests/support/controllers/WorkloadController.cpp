/*
 * Keeps Deployments, ReplicaSets and pods in step in the test server's store, on a worker thread
 * of its own. A write is queued by id and name; the worker takes one entry at a time, opens a
 * store transaction and brings the named object to its wanted state. A Deployment picks or creates
 * the ReplicaSet matching its template, sizes its sets, has each one create or erase pods, and
 * then sums their statuses into its own. A pod that fits a node is placed and marked running in
 * one step. mutex_ guards the queue and the stop flag, and is not held during a reconcile.
 */
#include "tests/support/controllers/WorkloadController.h"

#include "tests/support/ApiError.h"
#include "tests/support/Json.h"
#include "tests/support/ObjectShape.h"
#include "tests/support/PriorityAdmission.h"
#include "tests/support/ServerState.h"
#include "tests/support/controllers/NodeFit.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iterator>
#include <vector>

namespace kubetest {
namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;

const ResourceId rolloutDeployments{"apps", "deployments"};
const ResourceId rolloutReplicaSets{"apps", "replicasets"};
const ResourceId rolloutPods{"", "pods"};
const char* const hashLabel = "pod-template-hash";
const char* const revisionKey = "deployment.kubernetes.io/revision";
// The characters generated names are made of: no vowels, no look-alikes.
const std::string nameAlphabet = "bcdfghjklmnpqrstvwxz2456789";

bool beingDeleted(const object& o) { return json::find(o, "metadata.deletionTimestamp") != nullptr; }

// Matches by uid rather than name, so an object recreated under the same name does not take over
// its predecessor's children. Owners not flagged as controller do not count.
bool controlledBy(const object& o, const std::string& uid) {
    if (const auto* owners = json::findArray(o, "metadata.ownerReferences"))
        for (const auto& owner : *owners)
            if (const auto* ref = json::asObject(owner); ref && json::text(*ref, "uid") == uid && json::boolean(*ref, "controller"))
                return true;
    return false;
}

object controllerReference(const char* apiVersion, const char* kind, const object& owner) {
    return object{{"apiVersion", apiVersion}, {"kind", kind}, {"name", json::text(owner, "metadata.name")},
                  {"uid", json::text(owner, "metadata.uid")}, {"controller", true}, {"blockOwnerDeletion", true}};
}

// Drops null and empty-object members at every depth: the forms in which a defaulted template and a
// seeded one say the same (`creationTimestamp: null`, `securityContext: {}`).
void dropEmpty(value& v) {
    if (v.is_array())
        for (auto& item : v.as_array()) dropEmpty(item);
    if (!v.is_object()) return;
    auto& members = v.as_object();
    for (auto it = members.begin(); it != members.end();) {
        // Children go first, so that an object left empty by this step is dropped by its parent:
        // {a: {b: null}} shrinks to {a: {}} and then to {}. Array items are cleaned but stay in
        // place, even when null.
        dropEmpty(it->value());
        bool empty = it->value().is_null() || (it->value().is_object() && it->value().as_object().empty());
        // erase already returns where to go on, so advancing after it would skip a member.
        it = empty ? members.erase(it) : std::next(it);
    }
}

// The template as the controller compares templates: without the hash label and the empty forms.
object withoutHash(object podTemplate) {
    // Works on its own copy, so the caller's template keeps its label. If the hash was the only
    // label, dropEmpty then removes the emptied labels object too.
    if (auto* metadata = podTemplate.if_contains("metadata"); metadata && metadata->is_object())
        if (auto* labels = metadata->as_object().if_contains("labels"); labels && labels->is_object()) {
            labels->as_object().erase(hashLabel);
        }
    value compared = std::move(podTemplate);
    dropEmpty(compared);
    return std::move(compared.as_object());
}

// A missing, non-string or unparsable revision counts as 0, so a Deployment without earlier sets
// starts at revision 1.
std::int64_t revisionOf(const object& o) {
    const auto* annotations = json::findObject(o, "metadata.annotations");
    const auto* revision = annotations ? annotations->if_contains(revisionKey) : nullptr;
    if (!revision || !revision->is_string()) return 0;
    try {
        return std::stoll(std::string(revision->as_string()));
    } catch (const std::exception&) {
        return 0;
    }
}

// A missing count means 1, as in the Kubernetes API; an explicit 0 stays 0.
std::int64_t replicasOf(const object& o) { return json::integer(o, "spec.replicas").value_or(1); }

bool hasReadyCondition(const object& pod) {
    if (const auto* conditions = json::findArray(pod, "status.conditions"))
        for (const auto& c : *conditions)
            if (const auto* found = json::asObject(c); found && json::text(*found, "type") == "Ready")
                return json::text(*found, "status") == "True";
    return false;
}

// Takes the first five characters of a random uid that are not dashes and maps each into the
// alphabet: '0' is 48, 48 * 7 % 27 is 12, which picks q.
std::string randomName() {
    std::string uid = json::randomUid();
    std::string out;
    for (char c : uid)
        if (c != '-' && out.size() < 5) out += nameAlphabet[static_cast<unsigned char>(c) * 7 % nameAlphabet.size()];
    return out;
}

void setCount(object& status, const char* key, std::int64_t count) {
    // A zero count is left out rather than written as 0. Callers start from an empty status, so no
    // older count survives.
    if (count > 0) status[key] = count;
}

object rolloutCondition(const object* previous, const char* type, const char* status, const char* reason, const std::string& message,
                 const std::string& now) {
    std::string transition = now, update = now;
    // The transition time moves only when the status changes, the update time also when the reason
    // or message does. With nothing changed both keep their old values, which lets
    // reconcileDeployment see an equal object and skip the write.
    if (previous && json::text(*previous, "status") == status) {
        transition = json::text(*previous, "lastTransitionTime", now);
        if (json::text(*previous, "reason") == reason && json::text(*previous, "message") == message)
            update = json::text(*previous, "lastUpdateTime", now);
    }
    return object{{"type", type},          {"status", status},        {"lastUpdateTime", update},
                  {"lastTransitionTime", transition}, {"reason", reason}, {"message", message}};
}

const object* rolloutConditionOf(const object& o, const char* type) {
    if (const auto* conditions = json::findArray(o, "status.conditions"))
        for (const auto& c : *conditions)
            if (const auto* found = json::asObject(c); found && json::text(*found, "type") == type) return found;
    return nullptr;
}

// A quarter of the replicas, as the rolling update's default surge (rounded up) and unavailability (down).
std::int64_t quarter(std::int64_t replicas, bool up) { return up ? (replicas + 3) / 4 : replicas / 4; }

}  // namespace

WorkloadController::WorkloadController(ServerState& state) : state_(state) {
    thread_ = std::thread([this] { run(); });
}

WorkloadController::~WorkloadController() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, or the worker could test the flag, miss the notification and then
        // sleep for good, leaving join() waiting.
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void WorkloadController::written(const ResourceId& id, const std::string& namespaceName, const std::string& name) {
    {
        std::lock_guard lock(mutex_);
        // Only the id and names are queued, so the worker reads the object as it stands when its
        // turn comes. Repeated writes give repeated entries.
        work_.push_back({id, namespaceName, name});
    }
    changed_.notify_all();
}

std::string WorkloadController::templateHash(const boost::json::object& podTemplate) {
    std::uint32_t hash = 2166136261u;
    // Hashes the same reduced form that templates are compared in, so a template carrying the hash
    // label gets the same hash as one without. The unsigned product wraps at 32 bits, which is
    // well defined.
    for (unsigned char c : json::write(withoutHash(podTemplate))) hash = (hash ^ c) * 16777619u;
    std::string out;
    // The ten digits map to ten different characters ('0' is 48 % 27 = 21, giving 4; '6' is 54 %
    // 27 = 0, giving b), so different hash numbers give different texts.
    for (char digit : std::to_string(hash)) out += nameAlphabet[static_cast<unsigned char>(digit) % nameAlphabet.size()];
    return out;
}

void WorkloadController::run() {
    for (;;) {
        Work next;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !work_.empty() || stopping_; });
            // Stopping wins over queued work: what is left in the queue is dropped.
            if (stopping_) return;
            next = std::move(work_.front());
            work_.pop_front();
        }
        // Opened after mutex_ is released, so written() need not wait for a reconcile. Everything
        // one entry causes, down to the pods, goes through this one transaction.
        ObjectStore::Transaction tx(state_.store);
        if (next.id == rolloutDeployments) {
            reconcileDeployment(tx, next.namespaceName, next.name);
            continue;
        }
        auto set = tx.get(rolloutReplicaSets, next.namespaceName, next.name);
        // The set may have been erased since it was queued.
        if (!set) continue;
        // A set a Deployment controls is the Deployment's to size.
        std::string owner;
        if (const auto* owners = json::findArray(*set, "metadata.ownerReferences"))
            for (const auto& o : *owners)
                if (const auto* ref = json::asObject(o); ref && json::boolean(*ref, "controller") && json::text(*ref, "kind") == "Deployment")
                    owner = json::text(*ref, "name");
        // If the owning Deployment is gone, the set is handled on its own and keeps its replica
        // count.
        if (!owner.empty() && tx.get(rolloutDeployments, next.namespaceName, owner)) reconcileDeployment(tx, next.namespaceName, owner);
        else reconcileReplicaSet(tx, *set);
    }
}

void WorkloadController::reconcileDeployment(ObjectStore::Transaction& tx, const std::string& ns, const std::string& name) {
    auto deployment = tx.get(rolloutDeployments, ns, name);
    if (!deployment || beingDeleted(*deployment)) return;
    const auto* podTemplate = json::findObject(*deployment, "spec.template");
    auto setType = state_.registry.find(rolloutReplicaSets);
    auto deploymentType = state_.registry.find(rolloutDeployments);
    if (!podTemplate || !setType || !deploymentType) return;
    const std::string uid = json::text(*deployment, "metadata.uid");
    const std::int64_t replicas = replicasOf(*deployment);
    const object wanted = withoutHash(*podTemplate);

    std::vector<std::string> owned;
    std::string current;
    std::int64_t newestRevision = 0;
    // The first matching set in list order becomes current, so a template restored to an earlier
    // form finds its old set again instead of making a new one. The revision maximum is taken over
    // all owned sets, matching or not.
    for (const auto& set : tx.list(rolloutReplicaSets, ns)) {
        if (!controlledBy(*set, uid)) continue;
        owned.push_back(json::text(*set, "metadata.name"));
        newestRevision = std::max(newestRevision, revisionOf(*set));
        const auto* setTemplate = json::findObject(*set, "spec.template");
        if (current.empty() && setTemplate && withoutHash(*setTemplate) == wanted) current = owned.back();
    }
    const std::string maxReplicas = std::to_string(replicas + quarter(replicas, true));
    if (current.empty()) {
        // A new pod template: a new ReplicaSet with the next revision.
        std::string hash = templateHash(*podTemplate);
        object setTemplate = *podTemplate;
        // The hash goes into the template, the set's labels and the selector alike, so that the
        // selector tells this set's pods from those of a sibling set. It must be added before the
        // labels are copied from the template below.
        json::ensureObject(setTemplate, "metadata.labels")[hashLabel] = hash;
        object labels = *json::findObject(setTemplate, "metadata.labels");
        object selector;
        if (const auto* own = json::findObject(*deployment, "spec.selector")) selector = *own;
        json::ensureObject(selector, "matchLabels")[hashLabel] = hash;
        current = name + "-" + hash;
        object annotations{{"deployment.kubernetes.io/desired-replicas", std::to_string(replicas)},
                           {"deployment.kubernetes.io/max-replicas", maxReplicas},
                           {revisionKey, std::to_string(newestRevision + 1)}};
        object set{{"apiVersion", "apps/v1"},
                   {"kind", "ReplicaSet"},
                   {"metadata", object{{"name", current}, {"namespace", ns}, {"labels", labels}, {"annotations", annotations},
                                       {"ownerReferences", array{controllerReference("apps/v1", "Deployment", *deployment)}}}},
                   {"spec", object{{"replicas", replicas}, {"selector", selector}, {"template", setTemplate}}}};
        shape::fillNew(*setType, set);
        tx.put(rolloutReplicaSets, ns, current, shape::ordered(*setType, set));
        owned.push_back(current);
        ++newestRevision;
    }
    // The current set gets the replicas (and, rolled back to, the newest revision); every other one none.
    for (const auto& setName : owned) {
        auto stored = tx.get(rolloutReplicaSets, ns, setName);
        object set = *stored;
        // Sizing takes one pass: the current set goes to the full count and the others to 0
        // together, without a stepwise surge.
        bool isCurrent = setName == current;
        std::int64_t desired = isCurrent ? replicas : 0;
        if (replicasOf(set) != desired) {
            json::ensureObject(set, "spec")["replicas"] = desired;
            auto& metadata = set["metadata"].as_object();
            // The generation moves with the replica count in the spec and not with changes to
            // annotations alone.
            metadata["generation"] = json::integer(set, "metadata.generation").value_or(1) + 1;
        }
        auto& annotations = json::ensureObject(set, "metadata.annotations");
        if (isCurrent) {
            if (revisionOf(set) < newestRevision) annotations[revisionKey] = std::to_string(newestRevision);
            annotations["deployment.kubernetes.io/desired-replicas"] = std::to_string(replicas);
            annotations["deployment.kubernetes.io/max-replicas"] = maxReplicas;
        }
        // The result of put must replace the old object here: reconcileReplicaSet builds its own
        // write from the object it is given and would otherwise bring back the old replica count.
        if (set != *stored) stored = tx.put(rolloutReplicaSets, ns, setName, std::move(set));
        reconcileReplicaSet(tx, *stored);
    }

    // Past the revision history limit the oldest sets scaled to zero go, with the rollbacks they kept.
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(0, json::integer(*deployment, "spec.revisionHistoryLimit").value_or(10)));
    std::vector<std::pair<std::int64_t, std::string>> idle;
    // Read again from the store, as reconcileReplicaSet may just have rewritten the statuses. A
    // set that still counts pods is kept.
    for (const auto& setName : owned)
        if (auto set = tx.get(rolloutReplicaSets, ns, setName); set && setName != current && replicasOf(*set) == 0 &&
                                                                 json::integer(*set, "status.replicas").value_or(0) == 0)
            idle.emplace_back(revisionOf(*set), setName);
    std::sort(idle.begin(), idle.end());
    // Adding limit on the left avoids an unsigned underflow when fewer sets are idle than the
    // limit. With 12 idle sets and a limit of 10 it erases the first two, which have the lowest
    // revisions.
    for (std::size_t i = 0; i + limit < idle.size(); ++i) {
        tx.erase(rolloutReplicaSets, ns, idle[i].second);
        owned.erase(std::find(owned.begin(), owned.end(), idle[i].second));
    }

    // The sums read the statuses the sets were given above, so this must come after they are
    // reconciled.
    std::int64_t actual = 0, updated = 0, ready = 0, available = 0, wantedBySets = 0;
    for (const auto& setName : owned) {
        auto set = tx.get(rolloutReplicaSets, ns, setName);
        if (!set) continue;
        std::int64_t count = json::integer(*set, "status.replicas").value_or(0);
        actual += count;
        ready += json::integer(*set, "status.readyReplicas").value_or(0);
        available += json::integer(*set, "status.availableReplicas").value_or(0);
        wantedBySets += replicasOf(*set);
        if (setName == current) updated = count;
    }
    object next = *deployment;
    std::string now = json::timestamp(state_.clock());
    object status;
    status["observedGeneration"] = json::integer(next, "metadata.generation").value_or(1);
    setCount(status, "replicas", actual);
    setCount(status, "updatedReplicas", updated);
    setCount(status, "readyReplicas", ready);
    setCount(status, "availableReplicas", available);
    setCount(status, "unavailableReplicas", std::max<std::int64_t>(0, wantedBySets - available));
    // The quarter is rounded down here: 10 replicas need 8 available, 3 need all 3.
    bool minimum = available >= replicas - quarter(replicas, false);
    bool complete = updated == replicas && actual == replicas && available == replicas;
    std::string setText = "ReplicaSet \"" + current + "\" ";
    // The earlier conditions are read from next, so the new ones must be built before its status
    // is replaced below.
    status["conditions"] = array{
        rolloutCondition(rolloutConditionOf(next, "Available"), "Available", minimum ? "True" : "False",
                  minimum ? "MinimumReplicasAvailable" : "MinimumReplicasUnavailable",
                  minimum ? "Deployment has minimum availability." : "Deployment does not have minimum availability.", now),
        rolloutCondition(rolloutConditionOf(next, "Progressing"), "Progressing", "True", complete ? "NewReplicaSetAvailable" : "ReplicaSetUpdated",
                  setText + (complete ? "has successfully progressed." : "is progressing."), now)};
    next["status"] = std::move(status);
    auto currentSet = tx.get(rolloutReplicaSets, ns, current);
    if (currentSet) json::ensureObject(next, "metadata.annotations")[revisionKey] = std::to_string(revisionOf(*currentSet));
    if (next != *deployment) tx.put(rolloutDeployments, ns, name, shape::ordered(*deploymentType, next));
}

// Works from the set it is given and writes a copy of it back with a new status, so callers must
// pass the newest stored version. Pods are first created or erased, and the status then counts
// what is left.
void WorkloadController::reconcileReplicaSet(ObjectStore::Transaction& tx, const object& set) {
    if (beingDeleted(set)) return;
    const std::string ns = json::text(set, "metadata.namespace");
    const std::string name = json::text(set, "metadata.name");
    const std::string uid = json::text(set, "metadata.uid");
    auto podType = state_.registry.find(rolloutPods);
    if (!podType) return;
    std::vector<ObjectPtr> mine;
    // Pods being deleted are not counted, so their replacements are created straight away.
    for (const auto& pod : tx.list(rolloutPods, ns))
        if (controlledBy(*pod, uid) && !beingDeleted(*pod)) mine.push_back(pod);
    const auto replicas = static_cast<std::size_t>(std::max<std::int64_t>(0, replicasOf(set)));
    while (mine.size() < replicas) {
        object pod;
        try {
            pod = podFor(tx, set);
        } catch (const ApiError&) {
            break;   // refused at admission (a missing PriorityClass): the set stays short, as a real one does
        }
        shape::fillNew(*podType, pod);
        std::string podName = json::text(pod, "metadata.name");
        mine.push_back(tx.put(rolloutPods, ns, podName, shape::ordered(*podType, pod)));
    }
    if (mine.size() > replicas) {
        // The controller's order for scaling down: unplaced pods first, then unready ones, then the newest.
        std::stable_sort(mine.begin(), mine.end(), [](const ObjectPtr& a, const ObjectPtr& b) {
            auto rank = [](const object& pod) { return json::text(pod, "spec.nodeName").empty() ? 0 : hasReadyCondition(pod) ? 2 : 1; };
            // Lower rank is erased first. Creation times are compared as text, which gives time
            // order while they share one format, and the stable sort keeps list order for ties.
            if (rank(*a) != rank(*b)) return rank(*a) < rank(*b);
            return json::text(*a, "metadata.creationTimestamp") > json::text(*b, "metadata.creationTimestamp");
        });
        for (std::size_t i = 0; i < mine.size() - replicas; ++i)
            tx.erase(rolloutPods, ns, json::text(*mine[i], "metadata.name"));
        // The loop above needs mine at full size for its bound, so the erased pods are cut from it
        // only now: 5 pods for 3 replicas drop the first two.
        mine.erase(mine.begin(), mine.begin() + static_cast<long>(mine.size() - replicas));
    }
    auto ready = static_cast<std::int64_t>(std::count_if(mine.begin(), mine.end(), [](const ObjectPtr& p) { return hasReadyCondition(*p); }));
    object status;
    status["replicas"] = static_cast<std::int64_t>(mine.size());
    setCount(status, "fullyLabeledReplicas", static_cast<std::int64_t>(mine.size()));
    setCount(status, "readyReplicas", ready);
    setCount(status, "availableReplicas", ready);
    status["observedGeneration"] = json::integer(set, "metadata.generation").value_or(1);
    // An unchanged status ends the pass without a write. The new one is wrapped in a value to
    // compare it with the stored member.
    if (const auto* previous = set.if_contains("status"); previous && *previous == value(status)) return;
    object next = set;
    next["status"] = std::move(status);
    tx.put(rolloutReplicaSets, ns, name, std::move(next));
}

// Builds the pod without storing it; the caller does that. Placement comes before the status,
// because a pod with no node is Pending and one with a node is reported as running and ready.
object WorkloadController::podFor(ObjectStore::Transaction& tx, const object& set) {
    const std::string ns = json::text(set, "metadata.namespace");
    const std::string name = json::text(set, "metadata.name");
    object podTemplate;
    if (const auto* found = json::findObject(set, "spec.template")) podTemplate = *found;
    object metadata{{"name", name + "-" + randomName()}, {"generateName", name + "-"}, {"namespace", ns}};
    if (const auto* labels = json::findObject(podTemplate, "metadata.labels")) metadata["labels"] = *labels;
    if (const auto* annotations = json::findObject(podTemplate, "metadata.annotations")) metadata["annotations"] = *annotations;
    metadata["ownerReferences"] = array{controllerReference("apps/v1", "ReplicaSet", set)};
    object spec;
    if (const auto* found = json::findObject(podTemplate, "spec")) spec = *found;
    // Set only when absent, so an explicit false in the template is kept.
    if (!spec.contains("enableServiceLinks")) spec["enableServiceLinks"] = true;

    // The scheduler's part: a node that fits the pod, in turn.
    std::vector<object> nodes;
    std::vector<ObjectPtr> open;
    for (const auto& node : tx.list({"", "nodes"}, "")) {
        nodes.push_back(*node);
        if (nodeFits(*node, spec)) open.push_back(node);
    }
    std::string now = json::timestamp(state_.clock());
    object status;
    auto met = [&](const char* type) {
        return object{{"type", type}, {"status", "True"}, {"lastProbeTime", nullptr}, {"lastTransitionTime", now}};
    };
    if (open.empty()) {
        status["phase"] = "Pending";
        status["conditions"] = array{object{
            {"type", "PodScheduled"}, {"status", "False"}, {"lastProbeTime", nullptr}, {"lastTransitionTime", now},
            {"reason", "Unschedulable"}, {"message", noNodeFitsMessage(nodes, spec)}}};
        status["qosClass"] = "BestEffort";
    } else {
        // placed_ carries on from one call to the next, so pods are spread in turn: with 3 fitting
        // nodes, a count of 5 takes index 2.
        const auto& node = *open[placed_ % open.size()];
        std::size_t slot = placed_++;
        spec["nodeName"] = json::text(node, "metadata.name");
        std::string hostIP;
        if (const auto* addresses = json::findArray(node, "status.addresses"))
            for (const auto& a : *addresses)
                if (const auto* address = json::asObject(a); address && json::text(*address, "type") == "InternalIP")
                    hostIP = json::text(*address, "address");
        // The last part runs from 2 to 251 and the third moves up every 250 slots: slot 249 gives
        // 0 and 251, slot 250 gives 1 and 2. After 62500 slots the addresses repeat.
        std::string podIP = "10.244." + std::to_string(slot / 250 % 250) + "." + std::to_string(slot % 250 + 2);
        status["phase"] = "Running";
        status["conditions"] = array{met("PodReadyToStartContainers"), met("Initialized"), met("Ready"), met("ContainersReady"),
                                     met("PodScheduled")};
        if (!hostIP.empty()) status["hostIP"] = hostIP;
        status["podIP"] = podIP;
        status["podIPs"] = array{object{{"ip", podIP}}};
        status["startTime"] = now;
        array containerStatuses;
        if (const auto* containers = json::findArray(spec, "containers"))
            for (const auto& c : *containers) {
                const auto* container = json::asObject(c);
                if (!container) continue;
                std::string image = json::text(*container, "image");
                std::string id = json::randomUid();
                // Without dashes a uid has 32 hexadecimal digits, so writing it twice gives the 64
                // of a SHA-256 digest.
                id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
                containerStatuses.push_back(object{
                    {"containerID", "containerd://" + id + id},
                    {"image", image},
                    {"imageID", image.substr(0, image.find(':')) + "@sha256:" + id + id},
                    {"lastState", object()},
                    {"name", json::text(*container, "name")},
                    {"ready", true},
                    {"restartCount", 0},
                    {"started", true},
                    {"state", object{{"running", object{{"startedAt", now}}}}}});
            }
        status["containerStatuses"] = std::move(containerStatuses);
        status["qosClass"] = "BestEffort";
    }
    object pod{{"apiVersion", "v1"}, {"kind", "Pod"}, {"metadata", metadata}, {"spec", spec}, {"status", status}};
    // Comes last, as it is handed the finished pod; a refusal leaves as an exception before the
    // pod is stored.
    admitPriority(tx, pod);
    return pod;
}

}  // namespace kubetest
