#include "Dorvane/tables/ResourceAgeClock.h"

#include "Platform/async/Sleep.h"

#include <boost/asio/this_coro.hpp>

namespace dorvane::tables {

ResourceAgeClock::ResourceAgeClock(WallClock wallClock) : wallClock_(std::move(wallClock)), now_(wallClock_()) {}

void ResourceAgeClock::setNow(std::chrono::system_clock::time_point now)
{
    if (now == now_)
        return;
    now_ = now;
    nowChanged();
}

boost::asio::awaitable<void> ResourceAgeClock::run(async::Clock clock)
{
    for (;;) {
        if (async::isCancelled(co_await boost::asio::this_coro::cancellation_state))
            co_return;
        // Leaving from inside the handler is what GCC 12 miscompiles; the flag leaves after it.
        bool sleepCancelled = false;
        try {
            co_await clock.sleep(tickInterval);
        } catch (...) {
            sleepCancelled = true;
        }
        if (sleepCancelled || async::isCancelled(co_await boost::asio::this_coro::cancellation_state))
            co_return;
        setNow(wallClock_());
    }
}

} // namespace dorvane::tables
