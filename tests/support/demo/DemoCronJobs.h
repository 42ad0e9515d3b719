// The CronJob and Job controllers of the demo, with the kubelet's part of a Job's pod: at each time a
// CronJob's schedule names, a Job from its jobTemplate (owned by it, labelled by its uid, as the real
// controllers do) with a running pod; a while later the pod completes and the Job with it; and of the
// Jobs that completed, only the newest `successfulJobsHistoryLimit` are kept.
#pragma once

#include "tests/support/Scenarios.h"
#include "tests/support/demo/DemoBuilder.h"
#include "tests/support/demo/DemoScenario.h"

#include <boost/json/object.hpp>

#include <chrono>
#include <string>

namespace kubetest {

struct ServerState;

class DemoCronJobs {
public:
    using Clock = std::chrono::system_clock;

    DemoCronJobs(ServerState& state, DemoScenario& scenario, DemoBuilder& builder) : state_(state), scenario_(scenario), builder_(builder) {}

    // Runs nothing scheduled before `now`: the controllers start here.
    void resume(Clock::time_point now);
    // Creates the Jobs due by `now`, completes those that have run their time and drops the old ones.
    void step(const Seeder& seeder, Clock::time_point now);

    // Whether a five-field cron schedule ("*/1 * * * *", "0 2 * * *", lists, ranges, steps) names this
    // minute; false for a schedule it cannot read.
    static bool scheduled(const std::string& schedule, Clock::time_point minute);

private:
    void runDue(const Seeder& seeder, const boost::json::object& cronJob, Clock::time_point now);
    void completeFinished(const Seeder& seeder, Clock::time_point now);
    void dropOldJobs(const Seeder& seeder);

    ServerState& state_;
    DemoScenario& scenario_;
    DemoBuilder& builder_;
    Clock::time_point since_{};
    Clock::time_point checked_{};   // the last minute whose schedules were looked at
    std::size_t placed_ = 0;
};

}  // namespace kubetest
