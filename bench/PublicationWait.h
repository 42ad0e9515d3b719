// A store's publications built off the main thread, or on it for comparison, and a wait for the
// one in progress to land.
#pragma once

#include <boost/asio/io_context.hpp>

#include <limits>

namespace dorvane::bench {

// The store's standard environment; `offMain` false builds every publication on the main thread.
template <typename Environment>
Environment environmentBuilding(bool offMain)
{
    Environment environment = Environment::standard();
    if (!offMain)
        environment.backgroundRows = std::numeric_limits<std::size_t>::max();
    return environment;
}

// Runs the bench's main loop until the store's publication in progress has landed.
template <typename Store>
void awaitPublication(boost::asio::io_context& io, const Store& store)
{
    while (store.hasPendingPublication()) {
        if (io.run_one() == 0)
            io.restart();
    }
}

} // namespace dorvane::bench
