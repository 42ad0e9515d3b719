// The deadlines and byte caps of one API server client and every reader built on it.
#pragma once

#include <chrono>
#include <cstdint>

namespace dorvane::client {

struct TransportLimits {
    std::chrono::seconds readDeadline{60};
    std::chrono::seconds writeDeadline{30};
    std::int64_t readBytes = 67108864;  // 64 MiB
    std::int64_t writeBytes = 16777216; // 16 MiB
    std::int64_t errorBytes = 1048576;  // 1 MiB
    std::int64_t lineBytes = 1048576;   // 1 MiB, the LF not counted
    std::int64_t watchEvents = 16;

    // What the cluster session and the fleet probe use.
    static TransportLimits standard() { return {}; }

    bool operator==(const TransportLimits&) const = default;
};

} // namespace dorvane::client
