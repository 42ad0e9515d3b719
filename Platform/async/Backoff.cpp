/*
 * Derives each pause afresh from the failure count, which next() raises before it asks delay().
 */
#include "Platform/async/Backoff.h"

#include <algorithm>
#include <random>

namespace dorvane::async {

Backoff::Backoff(Policy policy, Jitter jitter) : policy_(policy), jitter_(std::move(jitter)) {}

Backoff::Duration Backoff::next()
{
    ++failures_;
    // Jitter is added after the cap, so the result can exceed `maximum`.
    return delay(failures_) + jitter_(policy_.jitter);
}

Backoff::Duration Backoff::delay(int failures) const
{
    Duration pause = policy_.initial;
    // Doubling stops at the cap, so that a long outage never overflows the duration.
    for (int step = 1; step < failures && pause < policy_.maximum; ++step)
        pause *= 2;
    // The last doubling can overshoot: from 1 s with a 5 s maximum, the fourth failure reaches 8 s
    // and returns 5 s.
    return std::min(pause, policy_.maximum);
}

Backoff::Duration Backoff::randomJitter(Duration limit)
{
    if (limit <= Duration::zero())
        return Duration::zero();
    thread_local std::mt19937_64 generator{std::random_device{}()};
    return Duration(std::uniform_int_distribution<Duration::rep>(0, limit.count())(generator));
}

} // namespace dorvane::async
