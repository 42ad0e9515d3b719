// A byte allowance shared by the requests of one operation, so that their bodies together stay
// bounded however many requests the server makes it send.
#pragma once

#include <atomic>
#include <cstdint>

namespace dorvane::client {

/// Thread-safe: the requests that share it run concurrently.
class ByteBudget {
public:
    explicit ByteBudget(std::int64_t limit) : limit_(limit) {}

    std::int64_t limit() const { return limit_; }
    /// Counts `bytes` against the allowance. When they do not fit, nothing is counted, the budget
    /// is spent for good and the answer is false.
    bool take(std::int64_t bytes);
    /// Whether `bytes` more would still fit.
    bool allows(std::int64_t bytes) const;
    /// True once a take was refused.
    bool spent() const { return spent_; }

private:
    const std::int64_t limit_;
    std::atomic<std::int64_t> used_{0};
    std::atomic<bool> spent_{false};
};

} // namespace dorvane::client
