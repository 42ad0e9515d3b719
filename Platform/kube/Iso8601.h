// Strict reading of the ISO 8601 / RFC 3339 instants API servers and credential plugins write.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane::kube {

using Timestamp = std::chrono::sys_time<std::chrono::nanoseconds>;

// The first and last whole seconds a Timestamp holds: 1677-09-21T00:12:44Z and 2262-04-11T23:47:16Z.
inline constexpr Timestamp earliestTimestamp = std::chrono::ceil<std::chrono::seconds>(Timestamp::min());
inline constexpr Timestamp latestTimestamp = std::chrono::floor<std::chrono::seconds>(Timestamp::max());

// "YYYY-MM-DDThh:mm:ss", an optional fraction of 1 to 9 digits after a point, then "Z" or an offset
// "+hh:mm", "-hh:mm", "+hhmm". Fields out of range (month 13, 30 February, hour 24, second 60) and
// anything before or after are refused. Any year from 0000 to 9999 is read; an instant beyond what
// a Timestamp holds reads as the nearer of earliestTimestamp and latestTimestamp, so that order is
// kept: Go's zero time 0001-01-01T00:00:00Z, which Go programs write for "no time", reads as
// earliestTimestamp, and an expiry in 9999 as latestTimestamp.
std::optional<Timestamp> parseIso8601(std::string_view text);

// "YYYY-MM-DDThh:mm:ssZ", with ".fffffffff" (trailing zeros dropped) when there is a fraction.
std::string formatIso8601(Timestamp timestamp);

} // namespace dorvane::kube
