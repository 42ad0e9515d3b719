// The demo cluster as it stands when the server starts: nodes with their leases; namespaces holding
// Deployments with their ReplicaSets, a StatefulSet with its claims and volumes, DaemonSets with a pod
// per node, a CronJob with its Jobs and one that runs every minute, a Job that failed, Services with their EndpointSlices, an Ingress,
// configuration, quotas and events that name their objects by uid; a few objects stuck on finalizers.
#pragma once

#include "tests/support/Scenarios.h"
#include "tests/support/demo/DemoBuilder.h"
#include "tests/support/demo/DemoCertificates.h"

#include <boost/json/object.hpp>

#include <map>
#include <string>
#include <vector>

namespace kubetest {

class DemoScenario {
public:
    // A pod a controller keeps: when it goes, the controller makes a successor from `model`.
    struct PodSlot {
        std::string namespaceName;
        std::string podName;      // the pod filling the slot now
        std::string namePrefix;   // a successor's name is this and a suffix ...
        bool fixedName = false;   // ... or, for a StatefulSet's pod, the same name once the old one is gone
        boost::json::object model;
    };

    explicit DemoScenario(DemoBuilder& builder) : builder_(builder) {}

    // Seeds every object. Objects in `deleting()` are seeded too, and must then be marked as being deleted.
    void seed(const Seeder& seed);

    const std::vector<PodSlot>& slots() const { return slots_; }
    const std::vector<std::string>& nodes() const { return nodes_; }
    // Kind, namespace and name of the objects that start out stuck on their finalizers.
    struct Reference {
        std::string apiVersion;
        std::string kind;
        std::string namespaceName;
        std::string name;
    };
    const std::vector<Reference>& deleting() const { return deleting_; }
    // The servers behind the serving pods' TLS ports.
    const std::vector<DemoPortBackend>& portBackends() const { return portBackends_; }

    // A pod that takes the place of the slot's pod, made now: running on `node`, or, with none, pending
    // for the reason the scheduler gives.
    boost::json::object successor(const PodSlot& slot, const std::string& node, const std::string& unscheduledWhy);
    // The running pod a Job's controller makes from its template on `node` (pending with none), made now.
    boost::json::object jobPod(const boost::json::object& job, const std::string& node);
    // An event about `about` (a stored object), first and last seen the given time ago.
    void event(const Seeder& seed, const boost::json::object& about, const std::string& type, const std::string& reason,
               const std::string& message, std::chrono::seconds first, std::chrono::seconds last, int count,
               const std::string& component, const std::string& host = {});
    // What the scheduler and kubelet report of a pod they placed and started.
    void podEvents(const Seeder& seed, const boost::json::object& pod);

private:
    struct PodPlan;
    boost::json::object pod(const PodPlan& plan);
    std::string podIp(const std::string& node);

    void seedNodes(const Seeder& seed);
    void seedNamespace(const Seeder& seed, const std::string& name, std::chrono::seconds age);
    std::vector<boost::json::object> deployment(const Seeder& seed, const std::string& ns, const std::string& app,
                                                const std::vector<std::string>& images, std::vector<std::string> states,
                                                std::vector<std::string> podNodes);
    void statefulSet(const Seeder& seed);
    void daemonSet(const Seeder& seed, const std::string& ns, const std::string& app, const std::string& image);
    void seedObjects(const Seeder& seed);
    void cronJob(const Seeder& seed);
    void minutelyCronJob(const Seeder& seed);
    void failedJob(const Seeder& seed);
    boost::json::object service(const std::string& ns, const std::string& name, const std::string& type, int port,
                                int targetPort, const std::string& clusterIp);

    DemoBuilder& builder_;
    std::vector<PodSlot> slots_;
    std::vector<std::string> nodes_;
    std::vector<Reference> deleting_;
    std::vector<DemoPortBackend> portBackends_;
    std::map<std::string, int> podsOnNode_;
    std::map<std::string, std::string> nodeUids_;
};

}  // namespace kubetest
