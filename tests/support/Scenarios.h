// Seeded clusters: the namespaces every server has, the "demo" cluster for manual runs, and
// "pods:N" for benchmarks and large-cluster trials; and the realistic pods both use.
#pragma once

#include <boost/json/object.hpp>

#include <functional>
#include <string>

namespace kubetest {

using Seeder = std::function<boost::json::object(boost::json::object)>;

struct PodShape {
    std::string namespaceName;
    std::string name;
    std::string node;
    std::string ownerKind;     // "ReplicaSet", "StatefulSet", "Job" or ""
    std::string ownerName;
    std::string ownerUid;
    std::string app;
    std::string image = "registry.example.com/app:1.4.2";
    std::string state = "Running";   // Running, Pending, CrashLoopBackOff, ImagePullBackOff, Completed, NotReady
    int restarts = 0;
    int index = 0;             // spreads pod IPs
};

boost::json::object makePod(const PodShape& shape);

void seedBaseline(const Seeder& seed);
void seedDemo(const Seeder& seed);
void seedPods(const Seeder& seed, std::size_t count);

// Throws std::invalid_argument for an unknown scenario name.
void seedScenario(const Seeder& seed, const std::string& name);

}  // namespace kubetest
