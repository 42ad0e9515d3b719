#include "tests/support/demo/DemoCluster.h"
#include "tests/support/demo/DemoHash.h"

#include "tests/support/CertificateAuthority.h"
#include "tests/support/Json.h"
#include "tests/support/ObjectShape.h"
#include "tests/support/ServerState.h"
#include "tests/support/ClusterApiEstate.h"
#include "tests/support/StuckDeletions.h"
#include "tests/support/controllers/NodeFit.h"
#include "tests/support/demo/DemoEndpointSlices.h"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace kubetest {
namespace {

using boost::json::array;
using boost::json::object;

// How long a kubelet takes to stop a deleted pod's containers: short, so a watch sees both steps soon.
const auto stopTime = std::chrono::seconds(2);
// A kubelet renews its node's lease every 10 s, but writes the node's status only when it changed or,
// unchanged, every 5 min: a node a user edits is not rewritten under them.
const auto leaseEvery = std::chrono::seconds(10);
const auto nodeStatusEvery = std::chrono::minutes(5);
// Churn moves only these workloads, so that everything else holds still for a user's own work: the
// rolling one's Deployment is rolled out and scaled in turn, through the Deployment controller, the
// crashing one exits and is restarted after the kubelet's back-off.
struct Workload {
    const char* namespaceName;
    const char* app;
};
const Workload rollingWorkload{"shop", "web"};
const Workload crashingWorkload{"shop", "api"};
const ResourceId podsId{"", "pods"};
const ResourceId nodesId{"", "nodes"};
const ResourceId deploymentsId{"apps", "deployments"};
// Every two minutes the rolling workload rolls out a new template or scales between these replicas.
const auto rolloutEvery = std::chrono::minutes(2);
const std::int64_t fewerReplicas = 3;
const std::int64_t moreReplicas = 4;

// The serving certificates of the demo pods' TLS ports, made as they are first needed.
struct ServingIdentities {
    std::mutex mutex;
    std::unique_ptr<CertificateAuthority> authority;
    IssuedCertificate forPod(const object& pod) {
        std::lock_guard lock(mutex);
        if (!authority) authority = std::make_unique<CertificateAuthority>("demo-serving-ca");
        std::vector<std::string> ips;
        if (auto ip = json::text(pod, "status.podIP"); !ip.empty()) ips.push_back(ip);
        auto issued = authority->issueServer({json::text(pod, "metadata.name")}, ips);
        issued.certPem += authority->certPem();
        return issued;
    }
};

std::string htmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

// What listens on a port a container of the pod declares, as its image would: a web page naming the
// pod on "http" ports and unnamed ones, the same over TLS on "https" ports, and for any other protocol
// a server that echoes. A port no container declares refuses connections, as in a pod.
std::optional<PortBackend> listenerOf(const object& pod, std::uint16_t port, ServingIdentities& serving) {
    const auto* containers = json::findArray(pod, "spec.containers");
    if (!containers) return std::nullopt;
    for (const auto& c : *containers) {
        const auto* container = json::asObject(c);
        const auto* ports = container ? json::findArray(*container, "ports") : nullptr;
        if (!ports) continue;
        for (const auto& p : *ports) {
            const auto* declared = json::asObject(p);
            if (!declared || json::integer(*declared, "containerPort").value_or(-1) != port) continue;
            const std::string name = json::text(*declared, "name");
            const std::string podName = htmlEscaped(json::text(pod, "metadata.name"));
            const std::string page = "<!DOCTYPE html>\n<html><head><title>" + podName + "</title></head>\n<body><h1>" + podName +
                                     "</h1>\n<p>Served by container " + htmlEscaped(json::text(*container, "name")) + " (" +
                                     htmlEscaped(json::text(*container, "image")) + ") on port " + std::to_string(port) +
                                     ".</p></body></html>\n";
            if (name == "https") {
                auto identity = serving.forPod(pod);
                auto backend = PortBackend::tls(identity.certPem, identity.keyPem, page);
                backend.contentType = "text/html; charset=utf-8";
                return backend;
            }
            if (name.empty() || name == "http") return PortBackend::page(page);
            return PortBackend::echo();
        }
    }
    return std::nullopt;
}

bool deleting(const object& o) { return json::find(o, "metadata.deletionTimestamp") != nullptr; }

bool running(const object& pod) {
    if (json::text(pod, "status.phase") != "Running" || deleting(pod)) return false;
    const auto* statuses = json::findArray(pod, "status.containerStatuses");
    return statuses && !statuses->empty() && json::findObject(statuses->front().as_object(), "state.running");
}

// A usage that wanders around a level set by `key`, the same for the same key and minute.
double wander(const std::string& key, DemoCluster::Clock::time_point at, double low, double high) {
    std::uint64_t h = hashOf(key);
    double level = low + (high - low) * static_cast<double>(h % 1000) / 1000.0;
    double t = static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count());
    double phase = static_cast<double>((h >> 10) % 628) / 100.0;
    double wave = 0.25 * std::sin(t / 300.0 + phase) + 0.1 * std::sin(t / 37.0 + 2 * phase);
    return std::max(low / 4, level * (1.0 + wave));
}

std::string nanocores(double millicores) { return std::to_string(static_cast<long long>(millicores * 1e6)) + "n"; }
std::string kibibytes(double mebibytes) { return std::to_string(static_cast<long long>(mebibytes * 1024)) + "Ki"; }

}  // namespace

DemoCluster::DemoCluster(ServerState& state, boost::asio::io_context& context, std::function<Clock::time_point()> clock,
                         std::uint64_t seed)
    // A strand: the server's loop runs on several threads, and start, stop and each step touch
    // `running_` and the timer.
    : state_(state), timer_(boost::asio::make_strand(context)), clock_(clock), builder_(clock, seed), scenario_(builder_),
      logs_(std::make_shared<DemoLogs>(clock)), cronJobs_(state, scenario_, builder_),
      crashLoop_(state, scenario_, builder_) {}

void DemoCluster::seed(const Seeder& seeder) {
    std::lock_guard lock(mutex_);
    seeder_ = seeder;
    scenario_.seed(seeder);
    slots_ = scenario_.slots();
    // The stuck objects and the Cluster API estate take their uids and ages from the demo's seed and
    // clock, as the rest does.
    const Seeder dated = [&](object item) {
        auto& meta = item["metadata"].as_object();
        if (!meta.contains("uid")) meta["uid"] = builder_.uid();
        if (!meta.contains("creationTimestamp")) meta["creationTimestamp"] = builder_.ago(std::chrono::hours(50));
        return seeder(std::move(item));
    };
    std::vector<DeletionMark> marks = seedStuckDeletions(dated);
    seedClusterApi(dated, clock_());
    for (const auto& reference : scenario_.deleting())
        marks.push_back({reference.apiVersion, reference.kind, reference.namespaceName, reference.name, std::chrono::hours(26)});
    markDeleting(state_, marks, clock_());
    state_.gracefulPodDeletion = true;
    for (const auto& backend : scenario_.portBackends())
        state_.subresources.setPortBackend(backend.namespaceName, backend.pod, backend.port, backend.backend);
    state_.subresources.setPortSource([serving = std::make_shared<ServingIdentities>()](const object& pod, std::uint16_t port) {
        return listenerOf(pod, port, *serving);
    });
    std::weak_ptr<DemoLogs> logs = logs_;
    state_.subresources.setLogSource([logs](const object& pod, const std::string& container) -> std::optional<LogScript> {
        auto alive = logs.lock();
        if (!alive) return std::nullopt;
        return alive->script(pod, container);
    });
    lastUsage_ = lastChurn_ = lastNodeStatus_ = clock_();
    reportUsage(lastUsage_);
}

void DemoCluster::start() {
    boost::asio::post(timer_.get_executor(), [self = shared_from_this()] {
        if (self->running_) return;
        self->running_ = true;
        self->schedule();
    });
}

void DemoCluster::stop() {
    boost::asio::post(timer_.get_executor(), [self = shared_from_this()] {
        self->running_ = false;
        self->timer_.cancel();
    });
}

void DemoCluster::setChurn(double perSecond) {
    std::lock_guard lock(mutex_);
    // The rolling workload's next change comes a full period after churn starts.
    if (churnRate_ <= 0 && perSecond > 0) {
        lastRollout_ = clock_();
        cronJobs_.resume(lastRollout_);
    }
    churnRate_ = std::max(0.0, perSecond);
}

void DemoCluster::setEventRate(double perSecond) {
    std::lock_guard lock(mutex_);
    eventRate_ = std::max(0.0, perSecond);
}

void DemoCluster::schedule() {
    // Ten steps a second, so that churn at tens of changes a second comes evenly.
    timer_.expires_after(std::chrono::milliseconds(100));
    timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        if (ec || !self->running_) return;
        self->advance();
        self->schedule();
    });
}

void DemoCluster::advance() {
    std::lock_guard lock(mutex_);
    auto now = clock_();
    // Controllers replace a pod as soon as it is Terminating, before its kubelet has stopped it.
    replaceMissingPods();
    removeStoppedPods(now);
    renewLeases(now);
    advanceClusterApi(state_, now);
    // metrics-server scrapes now and then, not at every step.
    if (now - lastUsage_ >= std::chrono::seconds(1) || now < lastUsage_) {
        reportUsage(now);
        lastUsage_ = now;
    }
    double elapsed = std::chrono::duration<double>(now - lastChurn_).count();
    lastChurn_ = now;
    if (elapsed <= 0) return followEndpointSlices();
    // Catch up at most a second of churn at a time.
    churnOwed_ = std::min(churnOwed_ + churnRate_ * elapsed, std::max(1.0, churnRate_));
    if (churnRate_ > 0) {
        moveRollingWorkload(now);
        cronJobs_.step(seeder_, now);
        crashLoop_.step(seeder_, crashingWorkload.namespaceName, crashingWorkload.app, now);
    }
    while (churnOwed_ >= 1) {
        churnOnce();
        churnOwed_ -= 1;
    }
    eventsOwed_ = std::min(eventsOwed_ + eventRate_ * elapsed, std::max(1.0, eventRate_));
    for (; eventsOwed_ >= 1; eventsOwed_ -= 1)
        storm_.step(state_.store, slots_);
    followEndpointSlices();
}

void DemoCluster::removeStoppedPods(Clock::time_point now) {
    ObjectStore::Transaction tx(state_.store);
    for (const auto& pod : tx.list(podsId, "")) {
        if (!deleting(*pod) || json::text(*pod, "spec.nodeName").empty()) continue;
        const auto* finalizers = json::findArray(*pod, "metadata.finalizers");
        if (finalizers && !finalizers->empty()) continue;
        // The deletion began a grace period before its deadline; the kubelet stops the pod by the same clock.
        auto deadline = json::parseTimestamp(json::text(*pod, "metadata.deletionTimestamp"));
        auto grace = std::chrono::seconds(json::integer(*pod, "metadata.deletionGracePeriodSeconds").value_or(0));
        if (!deadline || now - (*deadline - grace) >= stopTime)
            tx.erase(podsId, json::text(*pod, "metadata.namespace"), json::text(*pod, "metadata.name"));
    }
}

void DemoCluster::replaceMissingPods() {
    struct Made {
        object pod;
        std::string unscheduledWhy;   // for a pod no node took
    };
    std::vector<Made> created;
    std::vector<object> bound;
    {
        ObjectStore::Transaction tx(state_.store);
        std::vector<object> nodes;
        for (const auto& node : tx.list(nodesId, "")) nodes.push_back(*node);
        for (auto& slot : slots_) {
            auto pod = tx.get(podsId, slot.namespaceName, slot.podName);
            if (pod && !deleting(*pod)) {
                // The scheduler binds a successor that no node took once one does.
                if (json::text(*pod, "spec.nodeName").empty())
                    if (std::string node = nodeFor(slot, nodes); !node.empty()) {
                        object next = scenario_.successor(slot, node, {});
                        auto& metadata = next["metadata"].as_object();
                        for (const char* kept : {"name", "uid", "creationTimestamp"})
                            metadata[kept] = json::text(*pod, std::string("metadata.") + kept);
                        bound.push_back(std::move(next));
                    }
                continue;
            }
            // A StatefulSet's pod comes back under its own name, so only once the old one is gone.
            if (pod && slot.fixedName) continue;
            if (!ownerWantsAnother(tx, slot.model)) continue;
            std::string node = nodeFor(slot, nodes);
            const auto* spec = json::findObject(slot.model, "spec");
            std::string why = node.empty() ? noNodeFitsMessage(nodes, spec ? *spec : object()) : std::string();
            object next = scenario_.successor(slot, node, why);
            slot.podName = json::text(next, "metadata.name");
            created.push_back({std::move(next), std::move(why)});
        }
    }
    auto type = state_.registry.find(podsId);
    for (auto& pod : bound) {
        if (!type) break;
        object stored;
        {
            ObjectStore::Transaction tx(state_.store);
            auto current = tx.get(podsId, json::text(pod, "metadata.namespace"), json::text(pod, "metadata.name"));
            if (!current || deleting(*current) || !json::text(*current, "spec.nodeName").empty()) continue;
            stored = *tx.put(podsId, json::text(pod, "metadata.namespace"), json::text(pod, "metadata.name"), shape::ordered(*type, pod));
        }
        scenario_.podEvents(seeder_, stored);
    }
    for (auto& [pod, why] : created) {
        auto stored = seeder_(std::move(pod));
        if (auto owner = ownerOf(stored))
            scenario_.event(seeder_, *owner, "Normal", "SuccessfulCreate", "Created pod: " + json::text(stored, "metadata.name"),
                            std::chrono::seconds(0), std::chrono::seconds(0), 1,
                            json::text(*owner, "kind") == "DaemonSet" ? "daemonset-controller"
                            : json::text(*owner, "kind") == "StatefulSet" ? "statefulset-controller" : "replicaset-controller");
        if (why.empty()) scenario_.podEvents(seeder_, stored);
        else scenario_.event(seeder_, stored, "Warning", "FailedScheduling", why, std::chrono::seconds(0), std::chrono::seconds(0), 1,
                             "default-scheduler");
    }
}

std::string DemoCluster::nodeFor(const DemoScenario::PodSlot& slot, const std::vector<object>& nodes) {
    const std::string previous = json::text(slot.model, "spec.nodeName");
    // A DaemonSet's pod belongs to its node, cordoned or not.
    const auto* owners = json::findArray(slot.model, "metadata.ownerReferences");
    const auto* owner = owners && !owners->empty() ? json::asObject(owners->front()) : nullptr;
    if (owner && json::text(*owner, "kind") == "DaemonSet") return previous;
    const auto* spec = json::findObject(slot.model, "spec");
    const auto fitting = spec ? fittingNodes(nodes, *spec) : std::vector<std::string>{};
    if (fitting.empty()) return {};
    if (std::find(fitting.begin(), fitting.end(), previous) != fitting.end()) return previous;
    return fitting[placed_++ % fitting.size()];
}

bool DemoCluster::ownerWantsAnother(const ObjectStore::Transaction& tx, const object& pod) {
    const auto* owners = json::findArray(pod, "metadata.ownerReferences");
    const auto* owner = owners && !owners->empty() ? json::asObject(owners->front()) : nullptr;
    if (!owner || json::text(*owner, "kind") != "ReplicaSet") return true;
    const std::string ns = json::text(pod, "metadata.namespace");
    auto set = tx.get({"apps", "replicasets"}, ns, json::text(*owner, "name"));
    if (!set) return false;
    const std::string uid = json::text(*set, "metadata.uid");
    std::int64_t live = 0;
    for (const auto& other : tx.list(podsId, ns)) {
        if (deleting(*other)) continue;
        if (const auto* refs = json::findArray(*other, "metadata.ownerReferences"))
            for (const auto& ref : *refs)
                if (const auto* r = json::asObject(ref); r && json::text(*r, "uid") == uid) ++live;
    }
    return live < json::integer(*set, "spec.replicas").value_or(1);
}

std::optional<object> DemoCluster::ownerOf(const object& pod) {
    const auto* owners = json::findArray(pod, "metadata.ownerReferences");
    if (!owners || owners->empty() || !owners->front().is_object()) return std::nullopt;
    const auto& owner = owners->front().as_object();
    auto type = state_.registry.findKind("apps", json::text(owner, "kind"));
    if (!type) return std::nullopt;
    ObjectStore::Transaction tx(state_.store);
    auto found = tx.get(type->id(), json::text(pod, "metadata.namespace"), json::text(owner, "name"));
    if (!found) return std::nullopt;
    return *found;
}

void DemoCluster::renewLeases(Clock::time_point now) {
    if (now - lastLease_ < leaseEvery && now >= lastLease_) return;
    lastLease_ = now;
    const bool reportNodes = now - lastNodeStatus_ >= nodeStatusEvery || now < lastNodeStatus_;
    if (reportNodes) lastNodeStatus_ = now;
    std::string renewed = json::timestamp(now).substr(0, 19) + ".000000Z";
    ObjectStore::Transaction tx(state_.store);
    auto leases = state_.registry.find(ResourceId{"coordination.k8s.io", "leases"});
    auto nodes = state_.registry.find(ResourceId{"", "nodes"});
    if (!leases || !nodes) return;
    for (const auto& name : scenario_.nodes()) {
        auto node = tx.get(nodes->id(), "", name);
        auto lease = tx.get(leases->id(), "kube-node-lease", name);
        if (!node || !lease) continue;
        bool ready = false;
        if (const auto* conditions = json::findArray(*node, "status.conditions"))
            for (const auto& c : *conditions)
                if (json::text(c.as_object(), "type") == "Ready") ready = json::text(c.as_object(), "status") == "True";
        // A node that stopped reporting renews nothing.
        if (!ready) continue;
        object next = *lease;
        next["spec"].as_object()["renewTime"] = renewed;
        tx.put(leases->id(), "kube-node-lease", name, std::move(next));
        if (!reportNodes) continue;
        object beat = *node;
        for (auto& c : beat["status"].as_object()["conditions"].as_array()) c.as_object()["lastHeartbeatTime"] = json::timestamp(now);
        tx.put(nodes->id(), "", name, std::move(beat));
    }
}

void DemoCluster::reportUsage(Clock::time_point now) {
    std::vector<ObjectPtr> pods;
    {
        ObjectStore::Transaction tx(state_.store);
        pods = tx.list(podsId, "");
    }
    // A node that stopped reporting gives metrics-server nothing, for itself or its pods.
    std::set<std::string> reporting;
    {
        ObjectStore::Transaction tx(state_.store);
        for (const auto& node : tx.list(ResourceId{"", "nodes"}, ""))
            if (const auto* conditions = json::findArray(*node, "status.conditions"))
                for (const auto& c : *conditions)
                    if (json::text(c.as_object(), "type") == "Ready" && json::text(c.as_object(), "status") == "True")
                        reporting.insert(json::text(*node, "metadata.name"));
    }
    std::map<std::string, std::pair<double, double>> perNode;
    for (const auto& pod : pods) {
        if (!running(*pod) || !reporting.count(json::text(*pod, "spec.nodeName"))) continue;
        std::string ns = json::text(*pod, "metadata.namespace");
        std::string name = json::text(*pod, "metadata.name");
        std::vector<ContainerUsage> usage;
        for (const auto& c : *json::findArray(*pod, "spec.containers")) {
            std::string container = json::text(c.as_object(), "name");
            std::string key = json::text(*pod, "metadata.uid") + "/" + container;
            double cpu = wander(key, now, 2, 180);
            double memory = wander(key + "/memory", now, 24, 420);
            usage.push_back({container, nanocores(cpu), kibibytes(memory)});
            auto& node = perNode[json::text(*pod, "spec.nodeName")];
            node.first += cpu;
            node.second += memory;
        }
        state_.subresources.setPodUsage(ns, name, std::move(usage));
    }
    for (const auto& node : scenario_.nodes()) {
        if (!reporting.count(node)) continue;
        auto [cpu, memory] = perNode[node];
        // What the system daemons and the kernel use besides the pods.
        cpu += wander(node, now, 150, 400);
        memory += wander(node + "/memory", now, 900, 1800);
        state_.subresources.setNodeUsage(node, ContainerUsage{"", nanocores(cpu), kibibytes(memory)});
    }
}

std::vector<std::string> DemoCluster::livePods(const char* namespaceName, const char* app) {
    std::vector<std::string> out;
    ObjectStore::Transaction tx(state_.store);
    for (const auto& pod : tx.list(podsId, namespaceName))
        if (!deleting(*pod) && json::text(*pod, "metadata.labels.app") == app) out.push_back(json::text(*pod, "metadata.name"));
    return out;
}

void DemoCluster::churnOnce() {
    const auto rolling = livePods(rollingWorkload.namespaceName, rollingWorkload.app);
    const auto crashing = livePods(crashingWorkload.namespaceName, crashingWorkload.app);
    if (rolling.empty() && crashing.empty()) return;
    std::uint64_t roll = builder_.below(100);
    const bool fromCrashing = rolling.empty() || (!crashing.empty() && roll % 2);
    const auto& among = fromCrashing ? crashing : rolling;
    const auto& workload = fromCrashing ? crashingWorkload : rollingWorkload;
    object pod;
    {
        ObjectStore::Transaction tx(state_.store);
        auto found = tx.get(podsId, workload.namespaceName, among[builder_.below(among.size())]);
        if (!found) return;
        pod = *found;
    }
    std::string node = json::text(pod, "spec.nodeName");
    if (roll < 80)
        scenario_.event(seeder_, pod, "Warning", "Unhealthy",
                        "Readiness probe failed: Get \"http://" + json::text(pod, "status.podIP") +
                            ":8080/healthz\": context deadline exceeded (Client.Timeout exceeded while awaiting headers)",
                        std::chrono::seconds(0), std::chrono::seconds(0), 1, "kubelet", node);
    else
        scenario_.event(seeder_, pod, "Normal", "Pulled",
                        "Container image \"" + json::text(pod.at("spec").at("containers").as_array().front().as_object(), "image") +
                            "\" already present on machine",
                        std::chrono::seconds(0), std::chrono::seconds(0), 1, "kubelet", node);
}

void DemoCluster::moveRollingWorkload(Clock::time_point now) {
    const std::string ns = rollingWorkload.namespaceName, name = rollingWorkload.app;
    if (now - lastRollout_ < rolloutEvery && now >= lastRollout_) {
        // Between changes the Deployment controller keeps the pods it made, as it would a user deleted.
        if (rollouts_ == 0) return;
        std::int64_t wanted = 0;
        {
            ObjectStore::Transaction tx(state_.store);
            if (auto deployment = tx.get(deploymentsId, ns, name)) wanted = json::integer(*deployment, "spec.replicas").value_or(1);
        }
        if (static_cast<std::int64_t>(livePods(rollingWorkload.namespaceName, rollingWorkload.app).size()) < wanted)
            state_.workloadWritten(deploymentsId, ns, name);
        return;
    }
    lastRollout_ = now;
    {
        ObjectStore::Transaction tx(state_.store);
        auto deployment = tx.get(deploymentsId, ns, name);
        auto type = state_.registry.find(deploymentsId);
        if (!deployment || !type || deleting(*deployment)) return;
        object next = *deployment;
        if (rollouts_++ % 2 == 0) {
            // What `kubectl rollout restart` writes: a new template, so a new ReplicaSet.
            json::ensureObject(next, "spec.template.metadata.annotations")["kubectl.kubernetes.io/restartedAt"] = json::timestamp(now);
        } else {
            auto& spec = next["spec"].as_object();
            spec["replicas"] = json::integer(next, "spec.replicas").value_or(1) == fewerReplicas ? moreReplicas : fewerReplicas;
        }
        auto& metadata = next["metadata"].as_object();
        metadata["generation"] = json::integer(next, "metadata.generation").value_or(1) + 1;
        tx.put(deploymentsId, ns, name, shape::ordered(*type, next));
    }
    state_.workloadWritten(deploymentsId, ns, name);
}

void DemoCluster::followEndpointSlices() {
    const ResourceId slicesId{"discovery.k8s.io", "endpointslices"};
    const ResourceId servicesId{"", "services"};
    auto slices = state_.registry.find(slicesId);
    if (!slices) return;
    ObjectStore::Transaction tx(state_.store);
    std::vector<object> pods;
    for (const auto& pod : tx.list(podsId, "")) pods.push_back(*pod);
    for (const auto& slice : tx.list(slicesId, "")) {
        const std::string ns = json::text(*slice, "metadata.namespace");
        const auto* labels = json::findObject(*slice, "metadata.labels");
        const auto* owner = labels ? labels->if_contains("kubernetes.io/service-name") : nullptr;
        if (!owner || !owner->is_string()) continue;
        auto service = tx.get(servicesId, ns, std::string(owner->as_string()));
        if (!service) continue;
        auto endpoints = endpointsOf(*service, pods);
        const auto* current = slice->if_contains("endpoints");
        if (!endpoints || (current && *current == *endpoints)) continue;
        object next = *slice;
        next["endpoints"] = std::move(*endpoints);
        tx.put(slicesId, ns, json::text(*slice, "metadata.name"), shape::ordered(*slices, next));
    }
}

}  // namespace kubetest
