// The time the age cells of one resource table render against, advanced every 5 s by one task.
// Only the cells that show a time follow it, so a tick repaints ages and nothing else.
//
// Main thread only. `nowChanged` is emitted only when a new time differs from the stored one.
#pragma once

#include "Platform/async/Clock.h"
#include "Platform/async/Signal.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>

namespace dorvane::tables {

class ResourceAgeClock {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;
    static constexpr std::chrono::seconds tickInterval{5};

    // `now` starts at the wall clock's current time.
    explicit ResourceAgeClock(WallClock wallClock = [] { return std::chrono::system_clock::now(); });

    std::chrono::system_clock::time_point now() const { return now_; }
    void setNow(std::chrono::system_clock::time_point now);

    // Sleeps 5 s on `clock` (monotonic), takes the wall-clock time, and again, until cancelled; the
    // deadline is taken afresh after each tick, so ticks never catch up. Never throws. The caller
    // keeps the clock alive until the task has ended.
    boost::asio::awaitable<void> run(async::Clock clock);

    async::Signal<void()> nowChanged;

private:
    WallClock wallClock_;
    std::chrono::system_clock::time_point now_;
};

} // namespace dorvane::tables
