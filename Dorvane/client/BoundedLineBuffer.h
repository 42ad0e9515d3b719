// Collects one line of a streamed body and refuses to let it grow past the line limit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dorvane::client {

struct BoundedLineBuffer {
    std::int64_t limit;
    std::string partial;

    explicit BoundedLineBuffer(std::int64_t lineLimit) : limit(lineLimit) {}

    // Appends `bytes`; throws TransportFailure::lineTooLarge (leaving `partial` as it was) when the
    // line would then hold more than `limit` bytes.
    void append(std::string_view bytes);
    // Moves the finished line out, leaving the buffer empty.
    std::string take();
};

} // namespace dorvane::client
