// One line of the cluster-wide event watch. An event that does not decode is left out and
// reported (`skipError`) instead of ending the watch: one malformed Event must not make the stream
// relist for ever.
#pragma once

#include "Dorvane/events/FirehoseEvent.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane::events {

struct EventWatchLine {
    std::string type;
    /// For "ADDED", "MODIFIED" and "DELETED" whose object decoded.
    FirehoseEventPtr event;
    /// For "ERROR": the object's "code" when it reads as a whole number in [0, 2^64).
    std::optional<std::uint64_t> statusCode;
    /// For "ADDED", "MODIFIED" and "DELETED" whose object did not decode: why.
    std::optional<std::string> skipError;

    /// Fails (DecodingError) on text that is not a JSON object, a missing or non-string "type", an
    /// "ERROR" without "object", or an event type without "object". Runs on the watch's reader.
    static EventWatchLine decode(std::string_view line);
};

} // namespace dorvane::events
