/*
 * Pairs sleepFor with steady_clock in one shared instance, built on the first call to system().
 */
#include "Platform/async/Clock.h"

#include "Platform/async/Sleep.h"

namespace dorvane::async {

const Clock& Clock::system()
{
    static const Clock clock{[](Duration duration) { return sleepFor(duration); },
                             [] { return std::chrono::steady_clock::now(); }};
    return clock;
}

} // namespace dorvane::async
