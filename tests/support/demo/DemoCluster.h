// The living demo cluster: seeds the demo's objects, then keeps them going as a cluster does. Kubelets
// stop deleted pods and remove them, controllers replace the pods they keep, node leases renew,
// containers log and report usage to the metrics API, and churn, confined to named workloads, rolls out
// and scales a Deployment, crash-loops another with the kubelet's back-off, runs a Job a minute and raises events.
#pragma once

#include "tests/support/ObjectStore.h"
#include "tests/support/Scenarios.h"
#include "tests/support/demo/DemoBuilder.h"
#include "tests/support/demo/DemoCrashLoop.h"
#include "tests/support/demo/DemoCronJobs.h"
#include "tests/support/demo/DemoEventStorm.h"
#include "tests/support/demo/DemoLogs.h"
#include "tests/support/demo/DemoScenario.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <boost/json/object.hpp>

#include <optional>
#include <memory>
#include <mutex>

namespace kubetest {

struct ServerState;

class DemoCluster : public std::enable_shared_from_this<DemoCluster> {
public:
    using Clock = std::chrono::system_clock;

    DemoCluster(ServerState& state, boost::asio::io_context& context, std::function<Clock::time_point()> clock,
                std::uint64_t seed);

    // Seeds the objects and hands the server the demo's logs; once, before the server serves.
    void seed(const Seeder& seeder);
    // Lives on, once a second on the server's threads, until `stop`.
    void start();
    void stop();
    // About `perSecond` changes of churn a second (0: none).
    void setChurn(double perSecond);
    // About `perSecond` Events a second, new or counted up, on top of the churn (0: none).
    void setEventRate(double perSecond);

    // One step of the cluster's life as of the clock's now.
    void advance();

private:
    void schedule();
    void removeStoppedPods(Clock::time_point now);
    void replaceMissingPods();
    // Where the scheduler puts the slot's next pod: the node of the slot's seeded pod while that one fits,
    // else the next that does, none when no node fits; a DaemonSet's pod stays on its node.
    std::string nodeFor(const DemoScenario::PodSlot& slot, const std::vector<boost::json::object>& nodes);
    // The controller of a pod, as stored now.
    std::optional<boost::json::object> ownerOf(const boost::json::object& pod);
    // Whether the ReplicaSet owning a slot's pod (scaled by a client, or gone) still wants one more; true
    // for the other owners, which no controller of the server sizes.
    static bool ownerWantsAnother(const ObjectStore::Transaction& tx, const boost::json::object& pod);
    void renewLeases(Clock::time_point now);
    void reportUsage(Clock::time_point now);
    void churnOnce();
    // The names of a workload's pods that are not being deleted.
    std::vector<std::string> livePods(const char* namespaceName, const char* app);
    // Rolls out or scales the rolling workload's Deployment when its time has come.
    void moveRollingWorkload(Clock::time_point now);
    // The endpoint controller's part: each Service's slice lists its selector's pods as they stand.
    void followEndpointSlices();

    ServerState& state_;
    boost::asio::steady_timer timer_;
    std::function<Clock::time_point()> clock_;
    std::mutex mutex_;                      // the demo's own state below, for steps from any thread
    DemoBuilder builder_;
    DemoScenario scenario_;
    std::shared_ptr<DemoLogs> logs_;
    Seeder seeder_;
    std::vector<DemoScenario::PodSlot> slots_;
    Clock::time_point lastLease_{};
    Clock::time_point lastNodeStatus_{};
    Clock::time_point lastUsage_{};
    Clock::time_point lastChurn_{};
    Clock::time_point lastRollout_{};
    std::uint64_t rollouts_ = 0;
    std::size_t placed_ = 0;   // successors placed off their predecessor's node, to spread them
    double churnRate_ = 0;
    double churnOwed_ = 0;
    DemoEventStorm storm_{builder_};
    DemoCronJobs cronJobs_;
    DemoCrashLoop crashLoop_;
    double eventRate_ = 0;
    double eventsOwed_ = 0;
    bool running_ = false;
};

}  // namespace kubetest
