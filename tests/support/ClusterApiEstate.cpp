#include "tests/support/ClusterApiEstate.h"

#include "tests/support/Json.h"
#include "tests/support/ObjectShape.h"
#include "tests/support/ServerState.h"

#include <boost/asio/post.hpp>
#include <boost/json.hpp>

namespace kubetest {
namespace {

using boost::json::object;
using Time = std::chrono::system_clock::time_point;

constexpr const char* capiVersion = "cluster.x-k8s.io/v1beta1";
constexpr const char* controlPlaneVersion = "controlplane.cluster.x-k8s.io/v1beta1";
constexpr const char* infrastructureVersion = "infrastructure.cluster.x-k8s.io/v1alpha1";
constexpr const char* kubevirtVersion = "kubevirt.io/v1";

object definition(const std::string& group, const std::string& version, const std::string& plural,
                  const std::string& kind) {
    std::string singular = kind;
    for (auto& c : singular) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    object names{{"plural", plural}, {"singular", singular}, {"kind", kind}, {"listKind", kind + "List"}};
    object schema{{"openAPIV3Schema", object{{"type", "object"}, {"x-kubernetes-preserve-unknown-fields", true}}}};
    object served{{"name", version}, {"served", true}, {"storage", true}, {"schema", schema}};
    object spec{{"group", group}, {"scope", "Namespaced"}, {"names", names}, {"versions", boost::json::array{served}}};
    return object{{"apiVersion", "apiextensions.k8s.io/v1"}, {"kind", "CustomResourceDefinition"},
                  {"metadata", object{{"name", plural + "." + group}}}, {"spec", spec}};
}

object condition(const std::string& type, bool ready, Time since, const std::string& reason = "") {
    object c{{"type", type}, {"status", ready ? "True" : "False"}, {"lastTransitionTime", json::timestamp(since)}};
    if (!reason.empty()) c["reason"] = reason;
    if (!ready) c["severity"] = "Warning";
    return c;
}

// A seeded object and what its children need to name it.
struct Owner {
    std::string apiVersion;
    std::string kind;
    std::string name;
    std::string uid;
};

class Estate {
public:
    Estate(const Seeder& seed, Time now) : seed_(seed), now_(now) {}

    Owner add(const char* apiVersion, const char* kind, const std::string& name, const Owner* owner, object status,
              object spec = {}) {
        object metadata{{"name", name}, {"namespace", clusterApiNamespace}};
        if (owner)
            metadata["ownerReferences"] = boost::json::array{object{{"apiVersion", owner->apiVersion}, {"kind", owner->kind},
                                                      {"name", owner->name}, {"uid", owner->uid},
                                                      {"controller", true}, {"blockOwnerDeletion", true}}};
        object item{{"apiVersion", apiVersion}, {"kind", kind}, {"metadata", metadata}, {"spec", spec}};
        if (!status.empty()) item["status"] = status;
        auto stored = seed_(std::move(item));
        return {apiVersion, kind, name, json::text(stored, "metadata.uid")};
    }

    // A Cluster API machine on a KubeVirt virtual machine of the same name, which its provider
    // machine creates without an owner reference; the instance names the virtual machine.
    void machine(const std::string& name, const Owner& owner, bool ready, const std::string& phase = "Running") {
        const auto since = now_ - std::chrono::hours(20);
        object status{{"phase", phase},
                      {"conditions", boost::json::array{condition("Ready", ready, since, ready ? "" : "NodeStartupTimeout"),
                                           condition("InfrastructureReady", true, since),
                                           condition("BootstrapReady", true, since)}}};
        const Owner capi = add(capiVersion, "Machine", name, &owner, status);
        add(infrastructureVersion, "KubevirtMachine", name, &capi,
            object{{"ready", true}, {"conditions", boost::json::array{condition("Ready", true, since)}}});
        const Owner vm = add(kubevirtVersion, "VirtualMachine", name, nullptr,
                             object{{"printableStatus", "Running"}, {"ready", true},
                                    {"conditions", boost::json::array{condition("Ready", true, since)}}},
                             object{{"running", true}});
        add(kubevirtVersion, "VirtualMachineInstance", name, &vm,
            object{{"phase", "Running"}, {"conditions", boost::json::array{condition("Ready", true, since)}}});
    }

private:
    const Seeder& seed_;
    Time now_;
};

}  // namespace

void seedClusterApi(const Seeder& seed, Time now) {
    for (const auto& [group, version, plural, kind] : std::initializer_list<std::array<const char*, 4>>{
             {"cluster.x-k8s.io", "v1beta1", "clusters", "Cluster"},
             {"cluster.x-k8s.io", "v1beta1", "machinedeployments", "MachineDeployment"},
             {"cluster.x-k8s.io", "v1beta1", "machinesets", "MachineSet"},
             {"cluster.x-k8s.io", "v1beta1", "machines", "Machine"},
             {"cluster.x-k8s.io", "v1beta1", "machinepools", "MachinePool"},
             {"controlplane.cluster.x-k8s.io", "v1beta1", "kubeadmcontrolplanes", "KubeadmControlPlane"},
             {"infrastructure.cluster.x-k8s.io", "v1alpha1", "kubevirtclusters", "KubevirtCluster"},
             {"infrastructure.cluster.x-k8s.io", "v1alpha1", "kubevirtmachines", "KubevirtMachine"},
             {"infrastructure.cluster.x-k8s.io", "v1alpha1", "kubevirtmachinetemplates", "KubevirtMachineTemplate"},
             {"kubevirt.io", "v1", "virtualmachines", "VirtualMachine"},
             {"kubevirt.io", "v1", "virtualmachineinstances", "VirtualMachineInstance"}})
        seed(definition(group, version, plural, kind));
    seed(object{{"apiVersion", "v1"}, {"kind", "Namespace"}, {"metadata", object{{"name", clusterApiNamespace}}}});
    seed(object{{"apiVersion", "v1"}, {"kind", "ServiceAccount"},
                {"metadata", object{{"name", "default"}, {"namespace", clusterApiNamespace}}}});

    Estate estate(seed, now);
    const auto day = now - std::chrono::hours(24);
    const auto ready = [&](const char* type) { return condition(type, true, day); };

    // A healthy workload cluster: control plane, one deployment of two workers, a pool scaling up.
    const Owner edge = estate.add(capiVersion, "Cluster", "edge-west", nullptr,
                                  object{{"phase", "Provisioned"}, {"controlPlaneReady", true}, {"infrastructureReady", true},
                                         {"conditions", boost::json::array{ready("Ready"), ready("ControlPlaneReady"), ready("InfrastructureReady")}}});
    estate.add(infrastructureVersion, "KubevirtCluster", "edge-west", &edge, object{{"ready", true}, {"conditions", boost::json::array{ready("Ready")}}});
    const Owner plane = estate.add(controlPlaneVersion, "KubeadmControlPlane", "edge-west-control-plane", &edge,
                                   object{{"replicas", 1}, {"readyReplicas", 1}, {"version", "v1.29.4"},
                                          {"conditions", boost::json::array{ready("Ready"), ready("Available")}}},
                                   object{{"replicas", 1}, {"version", "v1.29.4"}});
    estate.machine("edge-west-control-plane-7wqfz", plane, true);
    const Owner deployment = estate.add(capiVersion, "MachineDeployment", "edge-west-md-0", &edge,
                                        object{{"phase", "Running"}, {"replicas", 2}, {"readyReplicas", 2},
                                               {"conditions", boost::json::array{ready("Ready"), ready("Available")}}},
                                        object{{"clusterName", "edge-west"}, {"replicas", 2}});
    const Owner set = estate.add(capiVersion, "MachineSet", "edge-west-md-0-5d8f7", &deployment,
                                 object{{"replicas", 2}, {"readyReplicas", 2}, {"conditions", boost::json::array{ready("Ready")}}},
                                 object{{"clusterName", "edge-west"}, {"replicas", 2}});
    estate.machine("edge-west-md-0-5d8f7-2", set, true);
    estate.machine(flippingMachine, set, true);
    estate.add(capiVersion, "MachinePool", "edge-west-pool-0", &edge,
               object{{"phase", "ScalingUp"}, {"replicas", 1},
                      {"conditions", boost::json::array{condition("Ready", false, now - std::chrono::minutes(3), "ScalingUp")}}},
               object{{"clusterName", "edge-west"}, {"replicas", 3}});
    estate.add(infrastructureVersion, "KubevirtMachineTemplate", "edge-west-md-0", nullptr, {});

    // A cluster still coming up, its only machine failed to boot.
    const Owner lab = estate.add(capiVersion, "Cluster", "lab-sandbox", nullptr,
                                 object{{"phase", "Provisioning"},
                                        {"conditions", boost::json::array{condition("Ready", false, now - std::chrono::minutes(40), "WaitingForInfrastructure"),
                                                             condition("InfrastructureReady", false, now - std::chrono::minutes(40), "WaitingForInfrastructure")}}});
    estate.add(infrastructureVersion, "KubevirtCluster", "lab-sandbox", &lab, object{{"ready", false}});
    estate.machine("lab-sandbox-worker-0", lab, false, "Failed");
}

void advanceClusterApi(ServerState& state, Time now) {
    auto type = state.registry.findKind("cluster.x-k8s.io", "Machine");
    if (!type) return;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch());
    const bool ready = (seconds / machineFlipPeriod) % 2 == 0;
    const Time since = Time(std::chrono::duration_cast<Time::duration>((seconds / machineFlipPeriod) * machineFlipPeriod));
    ObjectStore::Transaction tx(state.store);
    auto machine = tx.get(type->id(), clusterApiNamespace, flippingMachine);
    if (!machine) return;
    object next = *machine;
    if (!json::findArray(next, "status.conditions")) return;
    for (auto& entry : next["status"].as_object()["conditions"].as_array()) {
        auto& c = entry.as_object();
        if (json::text(c, "type") != "Ready") continue;
        if ((json::text(c, "status") == "True") == ready) return;
        c = condition("Ready", ready, since, ready ? "" : "NodeHealthCheckFailed");
        if (!ready) c["message"] = "Node edge-west-md-0-5d8f7-10 did not report Ready within 20s";
    }
    tx.put(type->id(), clusterApiNamespace, flippingMachine, shape::ordered(*type, next));
}

ClusterApiControllers::ClusterApiControllers(ServerState& state, boost::asio::io_context& context)
    : state_(state), timer_(context) {}

void ClusterApiControllers::start() {
    boost::asio::post(timer_.get_executor(), [self = shared_from_this()] {
        if (self->running_) return;
        self->running_ = true;
        self->schedule();
    });
}

void ClusterApiControllers::stop() {
    boost::asio::post(timer_.get_executor(), [self = shared_from_this()] {
        self->running_ = false;
        self->timer_.cancel();
    });
}

void ClusterApiControllers::schedule() {
    timer_.expires_after(std::chrono::seconds(1));
    timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        if (ec || !self->running_) return;
        advanceClusterApi(self->state_, self->state_.clock());
        self->schedule();
    });
}

}  // namespace kubetest
