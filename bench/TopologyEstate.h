// The Cluster API estate of the topology benchmarks on a test API server: the estate's kinds and
// objects, then clusters of one deployment, one set and 20 machines, each machine with its provider
// machine, virtual machine and instance, until 2,000 objects.
#pragma once

#include "tests/support/ClusterApiEstate.h"
#include "tests/support/TestApiServer.h"

#include <boost/json.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace benchsupport {

inline boost::json::object topologyObject(const char* apiVersion, const char* kind, const std::string& name,
                                          const boost::json::object* owner)
{
    using boost::json::array;
    using boost::json::object;
    object metadata{{"name", name}, {"namespace", kubetest::clusterApiNamespace}};
    if (owner) {
        const auto& meta = owner->at("metadata").as_object();
        metadata["ownerReferences"] = array{object{{"apiVersion", owner->at("apiVersion")}, {"kind", owner->at("kind")},
                                                  {"name", meta.at("name")}, {"uid", meta.at("uid")}, {"controller", true}}};
    }
    object status{{"phase", "Running"},
                  {"conditions", array{object{{"type", "Ready"}, {"status", "True"}, {"lastTransitionTime", "2026-01-02T03:04:05Z"}},
                                       object{{"type", "InfrastructureReady"}, {"status", "True"},
                                              {"lastTransitionTime", "2026-01-02T03:04:05Z"}}}}};
    return object{{"apiVersion", apiVersion}, {"kind", kind}, {"metadata", metadata}, {"status", status}};
}

// Seeds the estate; the names of the added Machines, in the fleet namespace.
inline std::vector<std::string> seedTopologyOf2000Objects(kubetest::TestApiServer& server)
{
    auto seed = [&](boost::json::object item) { return server.seed(std::move(item)); };
    kubetest::seedClusterApi(seed, std::chrono::system_clock::now());
    std::vector<std::string> machines;
    std::size_t objects = 0;
    for (int c = 0; objects < 2000; ++c) {
        const std::string name = "bench-" + std::to_string(c);
        const auto cluster = seed(topologyObject("cluster.x-k8s.io/v1beta1", "Cluster", name, nullptr));
        const auto deployment = seed(topologyObject("cluster.x-k8s.io/v1beta1", "MachineDeployment", name + "-md-0", &cluster));
        const auto set = seed(topologyObject("cluster.x-k8s.io/v1beta1", "MachineSet", name + "-md-0-x", &deployment));
        objects += 3;
        for (int m = 0; m < 20 && objects < 2000; ++m, objects += 4) {
            const std::string machineName = name + "-md-0-x-" + std::to_string(m);
            const auto machine = seed(topologyObject("cluster.x-k8s.io/v1beta1", "Machine", machineName, &set));
            seed(topologyObject("infrastructure.cluster.x-k8s.io/v1alpha1", "KubevirtMachine", machineName, &machine));
            const auto vm = seed(topologyObject("kubevirt.io/v1", "VirtualMachine", machineName, nullptr));
            seed(topologyObject("kubevirt.io/v1", "VirtualMachineInstance", machineName, &vm));
            machines.push_back(machineName);
        }
    }
    return machines;
}

} // namespace benchsupport
