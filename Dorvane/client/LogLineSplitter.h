// Cuts the received bytes of a log body into lines, a whole chunk at a time: a line ends at LF only
// (a CR stays in the line), is decoded as UTF-8 with invalid bytes replaced once it is whole (so a
// character split between two chunks survives), and may not grow past the line limit.
#pragma once

#include "Dorvane/client/BoundedLineBuffer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::client {

class LogLineSplitter {
public:
    explicit LogLineSplitter(std::int64_t lineBytes) : partial_(lineBytes) {}

    /// Appends to `lines` every line that `bytes` completes and keeps the unfinished rest. Returns
    /// how many bytes it took: all of them, unless a line in them goes past the limit after some
    /// lines were already cut, in which case those are handed over first and the call given the
    /// remaining bytes throws TransportFailure::lineTooLarge.
    std::size_t feed(std::string_view bytes, std::vector<std::string>& lines);
    /// The end of the body: the unfinished last line, when it holds any byte.
    std::optional<std::string> finish();
    void reset() { partial_.partial.clear(); }

private:
    BoundedLineBuffer partial_;
};

} // namespace dorvane::client
