/*
 * Gathers a line piece by piece under a byte limit.
 */
#include "Dorvane/client/BoundedLineBuffer.h"

#include "Dorvane/client/TransportFailure.h"

namespace dorvane::client {

void BoundedLineBuffer::append(std::string_view bytes)
{
    // Checked before appending: with limit 10 and 8 bytes held, 2 more fit and 3 throw.
    if (std::int64_t(partial.size()) + std::int64_t(bytes.size()) > limit)
        throw TransportFailure::lineTooLarge(limit);
    partial.append(bytes);
}

std::string BoundedLineBuffer::take()
{
    std::string line = std::move(partial);
    // A moved-from string has unspecified contents, so it is cleared explicitly.
    partial.clear();
    return line;
}

} // namespace dorvane::client
