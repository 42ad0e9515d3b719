// The compact age of every age column and label ("45s", "3m", "2h3m", "5d", "1y35d") and its reading back.
#pragma once

#include "Platform/kube/Iso8601.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane::components {

// The age of the interval from `from` to `to`, in whole seconds truncated toward zero; "0s" for any
// interval under a second, negative ones (clock skew) included. Minutes are shown beside hours only
// under 8 hours, hours beside days only under 8 days; a year is 365 days.
std::string formatAge(kube::Timestamp from, kube::Timestamp to);
// The same for a whole number of seconds.
std::string formatAgeSeconds(std::int64_t seconds);

// The seconds a compact age text stands for ("2h3m" gives 7380): ASCII digits each followed by
// one of the units s, m, h, d, y (lower case), repeated in any order and summed. None for anything
// else: an empty text, digits without a unit, a unit without digits, spaces, fractions.
std::optional<double> parseAgeSeconds(std::string_view text);

} // namespace dorvane::components
