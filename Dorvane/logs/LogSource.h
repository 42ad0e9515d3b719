// Which logs a capture reads: the pod, its containers and the reading options, and the API client
// object they were read through, so that a reconnected session makes a new source.
#pragma once

#include "Dorvane/client/DynamicClient.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::logs {

struct LogSource {
    std::string context;
    /// The client the source was built for; equal sources name the same client object (or none).
    std::optional<client::DynamicClient> connection;
    std::string pod; // "<namespace>/<pod name>"
    std::vector<std::string> containers;
    bool previous = false;
    bool timestamps = false;
    std::optional<std::int64_t> sinceSeconds;

    /// The identity of `connection`'s client object; null without one.
    const void* connectionIdentity() const;
    std::string namespaceName() const; // the first part of `pod` split at "/"
    std::string podName() const;       // the last part

    bool operator==(const LogSource& other) const;
};

} // namespace dorvane::logs
