// A bounded first-in-first-out ring of log records that pushes out, and counts, its oldest records
// when it holds too many bytes or records. The pending lines of the buffer model and the mailbox
// of a stream each hold one.
#pragma once

#include "Dorvane/logs/LogRecord.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::logs {

class LogRecordBuffer {
public:
    static constexpr std::int64_t standardBytes = 1048576; // 1 MiB
    static constexpr std::int64_t standardLines = 10000;

    struct Drained {
        std::vector<LogRecord> records;                // oldest first
        std::int64_t dropped = 0;                      // records lost since the last drain
        std::map<std::string, std::int64_t> losses;    // per container, "" for records without one
    };

    explicit LogRecordBuffer(std::int64_t maxBytes = standardBytes, std::int64_t maxLines = standardLines);

    /// Keeps the newcomer (unless it alone is over maxBytes, then it is lost) and pushes out the
    /// oldest records until both bounds hold.
    void append(LogRecord record);
    /// Everything held, and the losses since the last drain; leaves the ring empty.
    Drained drain();

    std::int64_t bytes() const { return bytes_; }
    std::int64_t count() const { return static_cast<std::int64_t>(storage_.size() - head_); }
    std::int64_t dropped() const { return dropped_; }
    std::size_t slotCount() const { return storage_.size(); }
    std::size_t head() const { return head_; }

private:
    void countLoss(const std::optional<std::string>& container);

    std::int64_t maxBytes_;
    std::int64_t maxLines_;
    std::vector<std::optional<LogRecord>> storage_;
    std::size_t head_ = 0;
    std::int64_t bytes_ = 0;
    std::int64_t dropped_ = 0;
    std::map<std::string, std::int64_t> losses_;
};

} // namespace dorvane::logs
