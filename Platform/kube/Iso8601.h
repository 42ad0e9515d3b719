// Strict reading of the ISO 8601 / RFC 3339 instants API servers and credential plugins write.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane::kube {

using Timestamp = std::chrono::sys_time<std::chrono::nanoseconds>;

// "YYYY-MM-DDThh:mm:ss", an optional fraction of 1 to 9 digits after a point, then "Z" or an offset
// "+hh:mm", "-hh:mm", "+hhmm". Fields out of range (month 13, 30 February, hour 24, second 60) and
// anything before or after are refused.
std::optional<Timestamp> parseIso8601(std::string_view text);

// "YYYY-MM-DDThh:mm:ssZ", with ".fffffffff" (trailing zeros dropped) when there is a fraction.
std::string formatIso8601(Timestamp timestamp);

} // namespace dorvane::kube
