// Probes for the fleet's scheduler and model tests: each one waits until the test lets it finish,
// so the tests see exactly which probes are in flight.
#pragma once

#include "Dorvane/fleet/FleetProbe.h"
#include "Dorvane/fleet/FleetScheduler.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dorvane::fleet::testing {

struct ProbeGate {
    std::map<std::string, std::shared_ptr<boost::asio::steady_timer>> waiting;
    std::vector<std::string> started;
    int inFlight = 0;
    int peak = 0;

    // Lets the named probe finish; false when none of that name waits.
    bool release(const std::string& name)
    {
        const auto found = waiting.find(name);
        if (found == waiting.end())
            return false;
        auto timer = found->second;
        waiting.erase(found);
        timer->cancel();
        return true;
    }
};

// The outcome names the context, so a test can tell whose result arrived.
inline boost::asio::awaitable<FleetProbe::Outcome> gatedProbe(std::shared_ptr<ProbeGate> gate, std::string name)
{
    auto timer = std::make_shared<boost::asio::steady_timer>(co_await boost::asio::this_coro::executor,
                                                             boost::asio::steady_timer::time_point::max());
    gate->waiting[name] = timer;
    gate->started.push_back(name);
    gate->peak = std::max(gate->peak, ++gate->inFlight);
    co_await timer->async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    --gate->inFlight;
    FleetProbe::Snapshot snapshot;
    snapshot.serverVersion = name;
    co_return snapshot;
}

inline FleetScheduler::Probe gatedProbes(std::shared_ptr<ProbeGate> gate)
{
    return [gate](std::string name, kube::ClientConfiguration) { return gatedProbe(gate, std::move(name)); };
}

} // namespace dorvane::fleet::testing
