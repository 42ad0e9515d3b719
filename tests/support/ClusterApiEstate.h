// A small Cluster API management cluster whose machines are KubeVirt virtual machines: the Cluster
// API kinds and a provider's (control plane, infrastructure, a template that is never a tree node),
// KubeVirt's VirtualMachine and VirtualMachineInstance, and two clusters whose objects name their
// owners by UID, as the controllers leave them. One worker machine's Ready condition flips every
// half minute, so that a poll sees conditions change.
#pragma once

#include "tests/support/Scenarios.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <memory>
#include <string>

namespace kubetest {

struct ServerState;

inline constexpr const char* clusterApiNamespace = "fleet";
// The worker machine whose Ready condition follows the clock.
inline constexpr const char* flippingMachine = "edge-west-md-0-5d8f7-10";
inline constexpr std::chrono::seconds machineFlipPeriod{30};

// Seeds the definitions and the objects; condition times are taken before `now`.
void seedClusterApi(const Seeder& seed, std::chrono::system_clock::time_point now);

// The machine health check's part as of `now`: the flipping machine is Ready in even half
// minutes and not in odd ones. Changes the store only when the condition differs.
void advanceClusterApi(ServerState& state, std::chrono::system_clock::time_point now);

// Runs advanceClusterApi once a second, for the scenario that has no demo to do it.
class ClusterApiControllers : public std::enable_shared_from_this<ClusterApiControllers> {
public:
    ClusterApiControllers(ServerState& state, boost::asio::io_context& context);
    void start();
    void stop();

private:
    void schedule();

    ServerState& state_;
    boost::asio::steady_timer timer_;
    bool running_ = false;
};

}  // namespace kubetest
