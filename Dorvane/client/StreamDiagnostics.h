// Optional counters of queue depth and overflows per stream stage ("watch-source", "log-source", ...).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace dorvane::client {

class StreamDiagnostics {
public:
    struct Sample {
        std::int64_t highWater = 0;
        std::int64_t accepted = 0;
        std::int64_t overflows = 0;
        bool operator==(const Sample&) const = default;
    };

    // Thread-safe; any reader of any stream may record. `count` items at once (a batch of lines).
    void record(const std::string& source, std::int64_t depth, bool overflowed, std::int64_t count = 1);
    std::map<std::string, Sample> samples() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Sample> samples_;
};

} // namespace dorvane::client
