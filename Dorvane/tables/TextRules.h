// The text rules the tables depend on: whether a name matches the typed filter, how many seconds a
// compact age text such as "3d4h" stands for, and the compact age between two times.
#pragma once

#include "Platform/kube/Iso8601.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane::tables {

struct TextRules {
    std::function<bool(std::string_view candidate, std::string_view query)> matches;
    std::function<std::optional<double>(std::string_view text)> ageSeconds;
    std::function<std::string(kube::Timestamp from, std::chrono::system_clock::time_point to)> age;
};

} // namespace dorvane::tables
