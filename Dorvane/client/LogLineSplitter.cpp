/*
 * Cuts log bytes into decoded lines and carries an unfinished line from one feed call to the next
 * in partial_. After the last feed, finish hands out what is left there.
 */
#include "Dorvane/client/LogLineSplitter.h"

#include "Dorvane/client/TransportFailure.h"
#include "Dorvane/client/Utf8.h"

#include <cstring>

namespace dorvane::client {

std::size_t LogLineSplitter::feed(std::string_view bytes, std::vector<std::string>& lines)
{
    const std::size_t before = lines.size();
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const char* begin = bytes.data() + offset;
        const std::size_t available = bytes.size() - offset;
        const void* lf = std::memchr(begin, '\n', available);
        // Without an LF, the rest of the chunk counts towards the limit at once, before it is
        // buffered. The LF itself is not counted.
        const std::size_t length = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) : available;
        const std::int64_t total = std::int64_t(partial_.partial.size()) + std::int64_t(length);
        if (total > partial_.limit) {
            // Lines already cut go out before the failure of the one after them.
            if (lines.size() > before)
                return offset;
            throw TransportFailure::lineTooLarge(partial_.limit);
        }
        if (!lf) {
            partial_.append(std::string_view(begin, length));
            return bytes.size();
        }
        // A line that lies wholly inside this chunk is decoded in place, without passing through
        // the buffer.
        if (partial_.partial.empty()) {
            lines.push_back(decodeUtf8Lossy(std::string_view(begin, length)));
        } else {
            partial_.append(std::string_view(begin, length));
            lines.push_back(decodeUtf8Lossy(partial_.take()));
        }
        offset += length + 1;
    }
    return offset;
}

std::optional<std::string> LogLineSplitter::finish()
{
    auto last = partial_.take();
    if (last.empty())
        return std::nullopt;
    return decodeUtf8Lossy(last);
}

} // namespace dorvane::client
