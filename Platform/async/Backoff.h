// The pause before a retry after consecutive failures: doubling from `initial` up to `maximum`, plus
// a random jitter so that many clients cut off together do not come back in step. A value type: each
// retry loop keeps its own and resets it after a healthy turn.
#pragma once

#include <chrono>
#include <functional>

namespace dorvane::async {

class Backoff {
public:
    using Duration = std::chrono::steady_clock::duration;
    // A uniformly drawn duration in 0...limit, both ends included; tests pass one of their own.
    using Jitter = std::function<Duration(Duration limit)>;

    struct Policy {
        Duration initial;
        Duration maximum;
        Duration jitter;
    };

    explicit Backoff(Policy policy, Jitter jitter = randomJitter);

    // Counts one more failure and returns the pause before the next attempt.
    Duration next();
    // After a healthy turn: the next failure waits `initial` again.
    void reset() { failures_ = 0; }
    int failures() const { return failures_; }

    // The pause after `failures` consecutive failures (1 for the first), without jitter.
    Duration delay(int failures) const;

    static Duration randomJitter(Duration limit);

private:
    Policy policy_;
    Jitter jitter_;
    int failures_ = 0;
};

} // namespace dorvane::async
