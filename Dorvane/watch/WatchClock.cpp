/*
 * Supplies the real-time clock, made once on first use; its steady time never jumps with the wall
 * clock.
 */
#include "Dorvane/watch/WatchClock.h"

#include "Platform/async/Sleep.h"

namespace dorvane::watch {

const WatchClock& WatchClock::system()
{
    static const WatchClock clock{[](Duration duration) { return async::sleepFor(duration); },
                                  [] { return std::chrono::steady_clock::now(); }};
    return clock;
}

} // namespace dorvane::watch
