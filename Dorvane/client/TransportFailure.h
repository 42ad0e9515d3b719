// Failures at the transport limits, and of writes whose outcome is uncertain.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace dorvane::client {

class TransportFailure : public std::runtime_error {
public:
    enum class Kind {
        deadlineExceeded,
        responseTooLarge,
        lineTooLarge,
        overflow,
        mutationResponseIncomplete,
        mutationNotSent,
        mutationResponseInvalid,
        incompleteWatchLine,
    };

    static TransportFailure deadlineExceeded(bool mutation);
    static TransportFailure responseTooLarge(std::int64_t limit, bool mutation);
    static TransportFailure lineTooLarge(std::int64_t limit);
    static TransportFailure overflow(std::string stage, std::int64_t capacity);
    static TransportFailure mutationResponseIncomplete();
    // A write that failed before any byte of it was sent, for `cause` (the connection's failure).
    static TransportFailure mutationNotSent(std::string cause);
    static TransportFailure mutationResponseInvalid();
    static TransportFailure incompleteWatchLine();

    Kind kind() const { return kind_; }
    bool mutation() const { return mutation_; }
    std::int64_t limit() const { return limit_; } // the limit, or the capacity of an overflow
    const std::string& stage() const { return stage_; } // of an overflow; the cause of a write not sent

    // True for the failures after which a watcher must list again.
    bool losesContinuity() const;
    std::string description() const { return what(); }

    bool operator==(const TransportFailure& other) const;

private:
    TransportFailure(Kind kind, bool mutation, std::int64_t limit, std::string stage);

    Kind kind_;
    bool mutation_;
    std::int64_t limit_;
    std::string stage_;
};

} // namespace dorvane::client
