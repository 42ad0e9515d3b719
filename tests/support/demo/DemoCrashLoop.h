// The kubelet's part in a crash loop: a container of the crashing workload runs a short while, exits,
// and waits out a back-off before it is started again, 10 s doubling at each restart up to 5 min, as
// the kubelet restarts a failing container. So its restart count grows as a real crash loop's does.
#pragma once

#include "tests/support/Scenarios.h"
#include "tests/support/demo/DemoBuilder.h"
#include "tests/support/demo/DemoScenario.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace kubetest {

struct ServerState;

class DemoCrashLoop {
public:
    using Clock = std::chrono::system_clock;

    DemoCrashLoop(ServerState& state, DemoScenario& scenario, DemoBuilder& builder)
        : state_(state), scenario_(scenario), builder_(builder) {}

    // Exits the containers of the workload's pods that have run their while and starts those whose
    // back-off is over; a pod seen for the first time starts its while or its back-off now.
    void step(const Seeder& seeder, const std::string& ns, const std::string& app, Clock::time_point now);

    // The kubelet's wait before it starts a container that exited `restarts` times.
    static std::chrono::seconds backOff(std::int64_t restarts);
    // A duration as the kubelet's messages print it: "10s", "1m20s", "5m0s".
    static std::string durationText(std::chrono::seconds duration);

private:
    ServerState& state_;
    DemoScenario& scenario_;
    DemoBuilder& builder_;
    std::map<std::string, Clock::time_point> due_;   // pod uid -> when its container next exits or starts
};

}  // namespace kubetest
