// The monotonic clock that loops wait and measure on; tests put a clock of their own in its place.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>

namespace dorvane::async {

struct Clock {
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    // Waits on the calling coroutine's executor; cancelling the coroutine ends the wait with
    // operation_aborted.
    std::function<boost::asio::awaitable<void>(Duration)> sleep;
    std::function<TimePoint()> now;

    static const Clock& system();
};

} // namespace dorvane::async
