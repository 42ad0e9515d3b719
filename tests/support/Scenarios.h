// Seeded clusters: the namespaces every server has, and "pods:N" for benchmarks and large-cluster
// trials; and the realistic pods they use. The living "demo" cluster is DemoCluster's.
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
void seedPods(const Seeder& seed, std::size_t count);

// Seeds "pods:N" ("" seeds nothing); throws std::invalid_argument for any other name.
void seedScenario(const Seeder& seed, const std::string& name);

}  // namespace kubetest
