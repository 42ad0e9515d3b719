// Ages as the server writes them in Table cells ("5m", "2d3h", "<invalid>").
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace kubetest {

std::string humanDuration(std::chrono::seconds elapsed);
// The age since `timestamp` (RFC 3339) at `now`; "<unknown>" when missing or unparsable.
std::string ageSince(const std::string& timestamp, std::chrono::system_clock::time_point now);

}  // namespace kubetest
