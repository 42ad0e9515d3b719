// The deployment and replica set controllers, for the workloads clients write: a Deployment written
// through the API gets the ReplicaSet of its pod template (a new one, with the next revision, when the
// template changed; the others scaled to zero), a ReplicaSet its pods, scheduled on a node that takes
// them and running at once, and both their status, so that `kubectl rollout status` finishes. It works on
// a thread of its own, soon after the write. Workloads a test or a scenario seeds are left as seeded
// until a client writes them: their state is the scene being shown.
#pragma once

#include "tests/support/ObjectStore.h"

#include <boost/json/object.hpp>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace kubetest {

struct ServerState;

class WorkloadController {
public:
    explicit WorkloadController(ServerState& state);
    ~WorkloadController();
    WorkloadController(const WorkloadController&) = delete;
    WorkloadController& operator=(const WorkloadController&) = delete;

    // A client wrote this Deployment or ReplicaSet (its spec or its scale).
    void written(const ResourceId& id, const std::string& namespaceName, const std::string& name);

    // The pod-template-hash label of a pod template: a stable hash of its content.
    static std::string templateHash(const boost::json::object& podTemplate);

private:
    struct Work {
        ResourceId id;
        std::string namespaceName;
        std::string name;
    };
    void run();
    void reconcileDeployment(ObjectStore::Transaction& tx, const std::string& ns, const std::string& name);
    // Creates or deletes pods until the set has its replicas, then writes its status.
    void reconcileReplicaSet(ObjectStore::Transaction& tx, const boost::json::object& set);
    boost::json::object podFor(ObjectStore::Transaction& tx, const boost::json::object& set);

    ServerState& state_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Work> work_;
    bool stopping_ = false;
    std::size_t placed_ = 0;   // pods placed so far, to spread them over the nodes
    std::thread thread_;
};

}  // namespace kubetest
